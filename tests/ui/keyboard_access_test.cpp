// The window used from the keyboard and read by a screen reader, through the real main window:
// fixed sizes, the tab order in reading order on each page and in the popup, Space, the popup
// opened and closed from the keyboard (Alt+F4), and every control's accessible name, role and
// state through Qt's accessibility, including a page switch by the accessible "Press" action.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QtTest/QTest>
#include <map>
#include <thread>
#include <vector>

#include "controls/image_button.h"
#include "monitor/monitor_frame.h"
#include "sensors/sensor_hub.h"
#include "tests/controls/controls_test_support.h"
#include "tests/ui/ui_test_support.h"
#include "ui/info_page.h"
#include "ui/main_window.h"
#include "ui/monitor_page.h"
#include "ui/settings_popup.h"

namespace tqv {
namespace {

using test::ProcessPaints;
using test::ProcessUntil;
using test::WindowFixture;

// Where a key press goes: the open popup's focus (or the popup), else the focus widget.
QWidget* KeyTarget() {
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    return QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
}

void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = KeyTarget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
    ProcessPaints();
}

// The id of the focused image button; 0 for anything else.
int FocusedId() {
    auto* button = qobject_cast<ImageButton*>(QApplication::focusWidget());
    return button ? button->id() : 0;
}

// The ids Tab (or Shift+Tab) visits, `count` presses.
std::vector<int> Visit(int count, bool backwards = false) {
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) {
        if (backwards)
            Press(Qt::Key_Tab, Qt::ShiftModifier);
        else
            Press(Qt::Key_Tab);
        ids.push_back(FocusedId());
    }
    return ids;
}

void RevealActive(WindowFixture& fixture) {
    fixture.RevealAndWait();
    fixture.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fixture.window()));
}

TEST(KeyboardAccessTest, TheWindowAndThePopupHaveFixedSizes) {
    WindowFixture fixture;
    MainWindow& window = fixture.window();
    EXPECT_EQ(window.minimumSize(), QSize(1049, 600));
    EXPECT_EQ(window.maximumSize(), QSize(1049, 600));
    fixture.RevealAndWait();
    EXPECT_EQ(window.size(), QSize(1049, 600));

    window.OnCommand(1002);
    SettingsPopup* popup = window.settingsPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->minimumSize(), QSize(82, 101));
    EXPECT_EQ(popup->maximumSize(), QSize(82, 101));
    popup->close();
}

TEST(KeyboardAccessTest, TabAndShiftTabVisitTheShownButtonsInReadingOrder) {
    WindowFixture fixture;
    MainWindow& window = fixture.window();
    RevealActive(fixture);
    // No button has the focus unseen: the first Tab goes to the first button.
    EXPECT_EQ(FocusedId(), 0);

    const struct {
        const char* page;
        int pageButton;
        std::vector<int> order;
    } cases[] = {
        {"monitor", 1003, {1002, 1001, 1000, 1003, 1004}},
        {"information", 1004, {1002, 1001, 1000, 1003, 1004}},
        // The CPU group's switches are shown, the GPU group's hidden at the same places.
        {"display settings",
         1013,
         {1002, 1001, 1000, 1003, 1004, 1022, 1023, 1014, 1015, 1016, 1017, 1028, 1029, 1024, 1025,
          1026, 1027}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        window.OnCommand(c.pageButton);
        const int n = static_cast<int>(c.order.size());
        // From wherever the focus is, once round to the first button, then twice round.
        for (int i = 0; i < 2 * n && FocusedId() != c.order.back(); ++i)
            Press(Qt::Key_Tab);
        ASSERT_EQ(FocusedId(), c.order.back());
        std::vector<int> twice = c.order;
        twice.insert(twice.end(), c.order.begin(), c.order.end());
        EXPECT_EQ(Visit(2 * n), twice);

        std::vector<int> backwards(c.order.rbegin() + 1, c.order.rend());
        backwards.push_back(c.order.back());
        EXPECT_EQ(Visit(n, true), backwards);
        EXPECT_TRUE(qobject_cast<ImageButton*>(QApplication::focusWidget())->focusRingShown());
    }
    // The hidden buttons never took the focus.
    EXPECT_FALSE(window.Button(1013)->isVisible());
    EXPECT_FALSE(window.Button(1030)->isVisible());
}

TEST(KeyboardAccessTest, SpacePressesTheFocusedButtonAndAClickLeavesNoRing) {
    WindowFixture fixture;
    MainWindow& window = fixture.window();
    RevealActive(fixture);

    QTest::mouseClick(window.Button(1004), Qt::LeftButton);
    EXPECT_TRUE(window.infoPage().isVisible());
    EXPECT_EQ(FocusedId(), 0);
    for (ImageButton* button : {window.Button(1003), window.Button(1004)})
        EXPECT_FALSE(button->focusRingShown());

    while (FocusedId() != 1003)
        Press(Qt::Key_Tab);
    Press(Qt::Key_Space);
    EXPECT_TRUE(window.monitorPage().isVisible());
    EXPECT_FALSE(window.infoPage().isVisible());
    EXPECT_TRUE(window.Button(1003)->selected());
    EXPECT_TRUE(window.Button(1003)->focusRingShown());
}

TEST(KeyboardAccessTest, ThePopupOpensFromTheKeyboardIsWalkedByTabAndClosesOnAltF4) {
    WindowFixture fixture;
    MainWindow& window = fixture.window();
    RevealActive(fixture);
    while (FocusedId() != 1002)
        Press(Qt::Key_Tab);
    Press(Qt::Key_Space);
    SettingsPopup* popup = window.settingsPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    EXPECT_TRUE(popup->keyboardHeld());
    EXPECT_EQ(FocusedId(), 1005);
    EXPECT_TRUE(popup->Button(1005)->focusRingShown());

    // The cursor far away does not close a popup in use from the keyboard.
    popup->SetCursorSource([] { return QPoint(10, 10); });
    popup->CheckCursor();
    EXPECT_TRUE(popup->isVisible());

    EXPECT_EQ(Visit(4), (std::vector<int>{1006, 1007, 1008, 1005}));
    EXPECT_EQ(Visit(1, true), (std::vector<int>{1008}));
    Press(Qt::Key_Tab);  // Temp0
    Press(Qt::Key_Tab);  // Temp1
    Press(Qt::Key_Space);
    EXPECT_EQ(window.settings().temperatureUnit, 1);
    EXPECT_TRUE(popup->Button(1006)->selected());

    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        Press(key);
    EXPECT_TRUE(popup->isVisible());

    QPointer<SettingsPopup> watched(popup);
    Press(Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(ProcessUntil([&] { return watched.isNull(); }));
    EXPECT_TRUE(window.isVisible());
    // Back in the window, the focus and its ring are where the popup was opened from.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(FocusedId(), 1002);
    EXPECT_TRUE(window.Button(1002)->focusRingShown());
}

TEST(KeyboardAccessTest, ThePopupOpenedByTheMouseStillClosesWhenTheCursorLeaves) {
    WindowFixture fixture;
    MainWindow& window = fixture.window();
    RevealActive(fixture);
    QTest::mouseClick(window.Button(1002), Qt::LeftButton);
    SettingsPopup* popup = window.settingsPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->keyboardHeld());
    EXPECT_EQ(FocusedId(), 0);
    EXPECT_EQ(popup->Button(1008)->toolTip(), QStringLiteral("Version " TQV_VERSION));
    QPointer<SettingsPopup> watched(popup);
    popup->SetCursorSource([] { return QPoint(10, 10); });
    popup->CheckCursor();
    EXPECT_TRUE(ProcessUntil([&] { return watched.isNull(); }));
}

// Every named accessible below `iface`, by name.
void Collect(QAccessibleInterface* iface, std::map<QString, QAccessibleInterface*>& named,
             int depth = 0) {
    if (!iface || depth > 8)
        return;
    const QString name = iface->text(QAccessible::Name);
    if (!name.isEmpty() && !named.count(name))
        named[name] = iface;
    for (int i = 0; i < iface->childCount(); ++i)
        Collect(iface->child(i), named, depth + 1);
}

TEST(KeyboardAccessTest, EveryControlHasAnAccessibleNameRoleAndState) {
    WindowFixture fixture;
    MainWindow& window = fixture.window();
    fixture.RevealAndWait();
    SensorReadings readings;
    readings.cpuTempC = 45.0f;
    readings.gpuTempC = 52.0f;
    readings.cpuLoadPct = 37.0f;
    readings.cpuClockMhz = 3600.0f;
    std::thread worker([&] { window.monitorPage().bridge().ShowCycle({readings, 1}); });
    worker.join();
    ASSERT_TRUE(ProcessUntil([&] { return window.monitorPage().Label(1300)->text() == "37 %"; }));

    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(QAccessible::Name), QStringLiteral("TARQUELONVIST"));
    EXPECT_EQ(root->role(), QAccessible::Window);

    std::map<QString, QAccessibleInterface*> named;
    Collect(root, named);
    const struct {
        const char* name;
        QAccessible::Role role;
        bool checkable;
        bool checked;
    } expected[] = {
        {"Close", QAccessible::Button, false, false},
        {"Minimise", QAccessible::Button, false, false},
        {"Settings", QAccessible::Button, false, false},
        {"Hardware monitor", QAccessible::Button, true, true},
        {"Hardware information", QAccessible::Button, true, false},
        {"CPU temperature 45 \u2103", QAccessible::ProgressBar, false, false},
        {"GPU temperature 52 \u2103", QAccessible::ProgressBar, false, false},
        {"CPU load", QAccessible::ProgressBar, false, false},
        {"CPU clock", QAccessible::ProgressBar, false, false},
        {"37 %", QAccessible::StaticText, false, false},
        {"3600 MHz", QAccessible::StaticText, false, false},
        // Hidden pages are there for a reader too, marked invisible.
        {"Mainboard", QAccessible::StaticText, false, false},
        {"Show CPU temperature", QAccessible::Button, true, true},
        {"Display on", QAccessible::Button, true, true},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        auto it = named.find(QString::fromUtf8(e.name));
        ASSERT_NE(it, named.end());
        QAccessibleInterface* iface = it->second;
        EXPECT_EQ(iface->role(), e.role);
        EXPECT_EQ(iface->state().checkable, e.checkable);
        EXPECT_EQ(iface->state().checked, e.checked);
    }
    EXPECT_EQ(named["CPU load"]->valueInterface()->currentValue().toInt(), 37);
    EXPECT_EQ(named["37 %"]->text(QAccessible::Description), QStringLiteral("CPU load"));

    // The values follow the frames.
    readings.cpuTempC = 46.0f;
    std::thread next([&] { window.monitorPage().bridge().ShowCycle({readings, 1}); });
    next.join();
    ASSERT_TRUE(ProcessUntil([&] {
        return QAccessible::queryAccessibleInterface(window.monitorPage().Gauge(1320))
                   ->text(QAccessible::Name) == QStringLiteral("CPU temperature 46 \u2103");
    }));

    // The page switch through the accessible action, as a screen reader does it.
    QAccessibleInterface* info = named["Hardware information"];
    info->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(window.infoPage().isVisible());
    EXPECT_TRUE(info->state().checked);
    EXPECT_FALSE(named["Hardware monitor"]->state().checked);
}

}  // namespace
}  // namespace tqv
