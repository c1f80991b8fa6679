// The serial link's lines on standard error: one per change of state, none while it stays the
// same, whatever the number of rebuilds and lost frames in between.
#include "device/link_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/diagnostic_recorder.h"

namespace tqv {
namespace {

using Lines = std::vector<std::string>;

constexpr const char* kLostA =
    "serial display on /dev/ttyACM0 lost: a frame could not be written; the port is probed "
    "again at the next rebuild (a display plugged in, or SIGUSR1)";

TEST(LinkReport, OneLinePerChangeOfState) {
    struct Step {
        const char* what;
        bool lost;  // ReportLost("/dev/ttyACM0") instead of a rebuild
        RebuildOutcome outcome;
        Lines said;
    };
    const std::string a = "/dev/ttyACM0";
    const std::string b = "/dev/ttyACM1";
    const std::string named = "/tmp/display";
    const std::vector<Step> steps = {
        {"start without ports", false, {}, {"no serial display: no USB serial port to probe"}},
        {"the same again", false, {}, {}},
        {"a port that does not answer",
         false,
         {{}, {a}, {}},
         {"no serial display answered the handshake (ports tried: /dev/ttyACM0)"}},
        {"the same again", false, {{}, {a}, {}}, {}},
        {"a port that cannot be opened",
         false,
         {{}, {a + " (Permission denied)"}, {}},
         {"no serial display answered the handshake (ports tried: /dev/ttyACM0 (Permission "
          "denied))"}},
        {"a named port that is missing",
         false,
         {{}, {a + " (Permission denied)"}, {{named, "No such file or directory"}}},
         {"--port /tmp/display is not usable: No such file or directory"}},
        {"still missing",
         false,
         {{}, {a + " (Permission denied)"}, {{named, "No such file or directory"}}},
         {}},
        {"the listing fails",
         false,
         {{}, {}, {}, false},
         {"no serial display: the serial ports cannot be listed"}},
        {"the display answers", false, {{a}, {}, {}}, {"serial display found on /dev/ttyACM0"}},
        {"rebuilt with the same display", false, {{a}, {}, {}}, {}},
        {"a second display", false, {{a, b}, {}, {}}, {"serial display found on /dev/ttyACM1"}},
        {"the first stops taking frames", true, {}, {kLostA}},
        {"a frame fails again", true, {}, {}},
        {"the rebuild finds the second alone", false, {{b}, {a}, {}}, {}},
        {"the second goes too",
         false,
         {{}, {a}, {}},
         {"serial display on /dev/ttyACM1 lost",
          "no serial display answered the handshake (ports tried: /dev/ttyACM0)"}},
        {"the first comes back", false, {{a}, {}, {}}, {"serial display found on /dev/ttyACM0"}},
        {"it stops taking frames", true, {}, {kLostA}},
        {"the rebuild finds nothing, as before the display came",
         false,
         {{}, {a}, {}},
         {"no serial display answered the handshake (ports tried: /dev/ttyACM0)"}},
        {"the named port is refused for another reason",
         false,
         {{}, {a}, {{named, "in use by another program"}}},
         {"--port /tmp/display is not usable: in use by another program"}},
        {"usable, and answering",
         false,
         {{named}, {a}, {}},
         {"serial display found on /tmp/display"}},
        {"unusable again with the first reason",
         false,
         {{}, {a}, {{named, "in use by another program"}}},
         {"--port /tmp/display is not usable: in use by another program",
          "serial display on /tmp/display lost",
          "no serial display answered the handshake (ports tried: /dev/ttyACM0)"}},
    };

    DeviceLink link;
    test::DiagnosticRecorder said;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.lost) {
            ReportLost(link.report, a);
        } else {
            ReportRebuild(link.report, step.outcome);
        }
        EXPECT_EQ(said.Take(), step.said);
    }
}

}  // namespace
}  // namespace tqv
