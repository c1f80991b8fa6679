// The tray icon's tool tip: the program's name, and the display state on a second line.
#include "ui/tray_icon.h"

#include <gtest/gtest.h>
#include <memory>

#include "tests/ui/ui_test_support.h"

namespace tqv {
namespace {

TEST(TrayIconTest, TheDisplayStateIsTheToolTipsSecondLine) {
    TrayIcon tray(std::make_shared<test::FakeTrayProbe>(TrayHost::XEmbed), TrayIcon::Timing{});
    // Set before the icon exists, it is there when the icon comes.
    tray.SetDisplayState(QStringLiteral("no display found"));
    tray.Start();
    ASSERT_NE(tray.systemTrayIcon(), nullptr);
    EXPECT_EQ(tray.systemTrayIcon()->toolTip(), QStringLiteral("TARQUELONVIST\nno display found"));

    const struct {
        QString state;
        QString tip;
    } cases[] = {
        {QStringLiteral("display on /dev/ttyACM0"),
         QStringLiteral("TARQUELONVIST\ndisplay on /dev/ttyACM0")},
        {QStringLiteral("HID display"), QStringLiteral("TARQUELONVIST\nHID display")},
        {QString(), QStringLiteral("TARQUELONVIST")},
    };
    for (const auto& c : cases) {
        tray.SetDisplayState(c.state);
        EXPECT_EQ(tray.toolTip(), c.tip);
        EXPECT_EQ(tray.systemTrayIcon()->toolTip(), c.tip);
    }
}

}  // namespace
}  // namespace tqv
