// The headless monitor's status line: the bytes a terminal receives for a frame.
#include "app/console_view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

#include "sensors/sensor_hub.h"

namespace tqv {
namespace {

// What the view writes for `records`, through a real stream.
std::string Printed(std::initializer_list<CycleRecord> records) {
    std::FILE* out = std::tmpfile();
    if (out == nullptr)
        return "no temporary file";
    ConsoleView view(out);
    for (const CycleRecord& record : records)
        view.ShowCycle(record);
    std::string text;
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;)
        text.push_back(static_cast<char>(c));
    std::fclose(out);
    return text;
}

CycleRecord Frame(float cpuTemp, float gpuTemp, std::uint8_t unit) {
    SensorReadings r;
    r.cpuTempC = cpuTemp;
    r.cpuClockMhz = 3599.6f;
    r.cpuFanRpm = 1250.4f;
    r.cpuPowerW = 64.6f;
    r.cpuLoadPct = 37.9f;
    r.gpuTempC = gpuTemp;
    r.gpuClockMhz = 1500.0f;
    r.gpuFanRpm = 800.5f;
    r.gpuPowerW = 19.5f;
    r.gpuLoadPct = 3.0f;
    return {r, unit};
}

TEST(ConsoleView, EachFrameRewritesTheOneStatusLine) {
    struct Case {
        CycleRecord frame;
        const char* expected;
    } cases[] = {
        {Frame(45.5f, -5.5f, 1),
         "\rCPU 45 °C  37 %  3600 MHz  1250 RPM  65 W   GPU -5 °C  3 %  1500 MHz  800 RPM  20 W"
         "\033[K"},
        // Fahrenheit converts the truncated Celsius value as the display does.
        {Frame(45.5f, -5.5f, 0),
         "\rCPU 113 °F  37 %  3600 MHz  1250 RPM  65 W   GPU 23 °F  3 %  1500 MHz  800 RPM  20 W"
         "\033[K"},
        // Absurd and absent readings show the dash.
        {Frame(1e10f, std::numeric_limits<float>::quiet_NaN(), 0),
         "\rCPU \u2014  37 %  3600 MHz  1250 RPM  65 W   GPU \u2014  3 %  "
         "1500 MHz  800 RPM  20 W\033[K"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Printed({c.frame}), c.expected);
    EXPECT_EQ(Printed({cases[0].frame, cases[1].frame}),
              std::string(cases[0].expected) + cases[1].expected);
}

TEST(ConsoleView, WithoutAStreamNothingIsWritten) {
    ConsoleView view(nullptr);
    view.ShowCycle(Frame(45.0f, 50.0f, 1));  // must not crash
}

}  // namespace
}  // namespace tqv
