// The settings popup through the real main window: its place under Set, its controls and
// shape, the looks of the unit and autostart buttons, the closing check, Enter and Escape, and
// what SaveSetting writes (the file, the gauges' unit, the autostart entry).
#include "ui/settings_popup.h"
#include "controls/skin_layout.h"

#include <gtest/gtest.h>
#include <QPointer>
#include <QtTest/QTest>
#include <filesystem>
#include <thread>

#include "monitor/monitor_frame.h"
#include "sensors/sensor_hub.h"
#include "tests/controls/controls_test_support.h"
#include "tests/support/files.h"
#include "tests/ui/ui_test_support.h"
#include "ui/main_window.h"
#include "ui/monitor_page.h"

namespace tqv {
namespace {

using test::Grab;
using test::OpaquePixels;
using test::PictureSize;
using test::ProcessPaints;
using test::ProcessUntil;
using test::ReadFile;
using test::ShareShown;
using test::SkinPath;
using test::WindowFixture;

// Opens the popup by its button; the closing check then takes the cursor from `*cursor`.
SettingsPopup& Open(WindowFixture& fixture, QPoint* cursor) {
    // Clicking Set creates the popup, and the window hands it out through settingsPopup(); that is
    // null again once the popup has closed and been deleted.
    QTest::mouseClick(fixture.window().Button(1002), Qt::LeftButton);
    SettingsPopup* popup = fixture.window().settingsPopup();
    EXPECT_NE(popup, nullptr);
    // The lambda keeps the pointer, not the point, so a test that moves `cursor` after opening is
    // seen by every later check, the periodic one included; `cursor` must outlive the popup.
    popup->SetCursorSource([cursor] { return *cursor; });
    (void)QTest::qWaitForWindowExposed(popup);
    // Paints are run here so that grabs, masks and button looks are checked on a drawn popup.
    ProcessPaints();
    return *popup;
}

// `key`'s value in the settings file `file`, or "(missing)".
std::string Value(const std::string& file, const std::string& key) {
    // The file is read again on each call, so the value is whatever the last click wrote;
    // "(missing)" tells an absent key apart from an empty value.
    const auto values = test::SettingsValues(ReadFile(file));
    const auto it = values.find(key);
    return it == values.end() ? "(missing)" : it->second;
}

TEST(SettingsPopupTest, OpensUnderTheSetButtonWithItsControlsAndShape) {
    WindowFixture fixture;
    fixture.RevealAndWait();
    // (1390, 300) lies inside the popup, whose top-left is (1380, 290), so the closing check keeps
    // it open for the whole test.
    QPoint cursor(1390, 300);
    SettingsPopup& popup = Open(fixture, &cursor);

    ImageButton& set = *fixture.window().Button(1002);
    const QPoint setTopLeft = set.mapToGlobal(QPoint(0, 0));
    // With the window at (435, 240), Set's top-left is that plus its layout offset; the closing
    // test below puts it at (1380, 260).
    EXPECT_EQ(setTopLeft, QPoint(435 + layout::kSetButton.x, 240 + layout::kSetButton.y));
    // The popup hangs from Set's bottom-left corner, at (1380, 290), with the size from the
    // layout.
    EXPECT_EQ(popup.geometry(), QRect(setTopLeft.x(), setTopLeft.y() + set.height(),
                                      layout::kSettingsPopup.width, layout::kSettingsPopup.height));
    EXPECT_TRUE(popup.isVisible());
    // The Popup flag makes it take the input while it is open.
    EXPECT_TRUE(popup.windowFlags() & Qt::Popup) << "it takes the input while it is open";

    const struct {
        int id;
        const char* picture;
        QPoint at;
    } shown[] = {{1005, "Temp0.png", {5, 10}},
                 {1006, "Temp1.png", {43, 10}},
                 {1007, "Start.png", {5, 52}},
                 {1008, "Version.png", {43, 52}}};
    // Each shown button is placed at its point with exactly its own picture's size.
    for (const auto& b : shown) {
        SCOPED_TRACE(b.id);
        ASSERT_NE(popup.Button(b.id), nullptr);
        EXPECT_EQ(popup.Button(b.id)->geometry(),
                  QRect(b.at, PictureSize(QString::fromLatin1(b.picture))));
        EXPECT_FALSE(popup.Button(b.id)->isHidden());
    }
    // Buttons 1009 to 1011 exist but stay hidden; a null button here would crash rather than fail.
    for (int id : {1009, 1010, 1011})
        EXPECT_TRUE(popup.Button(id)->isHidden()) << id;
    // The popup's shape is cut from the opaque pixels of its picture, so it is not a plain
    // rectangle.
    EXPECT_EQ(popup.mask(), OpaquePixels(QImage(QStringLiteral(":/skin/336.png"))));

    // Version does nothing and the popup stays.
    const std::string before = ReadFile(fixture.settingsPath());
    // The settings file is compared byte for byte, so any write, even of the same values, would
    // fail the test.
    QTest::mouseClick(popup.Button(1008), Qt::LeftButton);
    ProcessPaints();
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(ReadFile(fixture.settingsPath()), before);
}

TEST(SettingsPopupTest, TheUnitAndAutostartButtonsLookAsTheSettingsSay) {
    const struct {
        int unit;
        int autoStart;
        bool temp0;
        bool temp1;
        bool start;
    } cases[] = {{1, 1, false, true, true},
                 {0, 0, true, false, false},
                 {5, 0, false, true, false},   // a hand-edited unit counts as Celsius
                 {1, 2, false, true, false}};  // autostart 2 shows off
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.unit << " autostart " << c.autoStart);
        WindowFixture::Options options;
        options.settings = test::SettingsText(c.unit, c.autoStart);
        // A fresh fixture for each case, since the window reads its settings when it starts.
        WindowFixture fixture(options);
        fixture.RevealAndWait();
        QPoint cursor(1390, 300);
        SettingsPopup& popup = Open(fixture, &cursor);
        EXPECT_EQ(popup.Button(1005)->selected(), c.temp0);
        EXPECT_EQ(popup.Button(1006)->selected(), c.temp1);
        EXPECT_EQ(popup.Button(1007)->selected(), c.start);

        // One grab serves all three buttons: for each, the share of the expected picture found at
        // the button's position must exceed 0.95.
        const QImage grab = Grab(popup);
        auto shows = [&](int id, const char* normal, const char* pressed, bool selected) {
            const QImage picture(SkinPath(QString::fromLatin1(selected ? pressed : normal)));
            return ShareShown(grab, popup.Button(id)->pos(), picture);
        };
        EXPECT_GT(shows(1005, "Temp0.png", "Temp0_P.png", c.temp0), 0.95);
        EXPECT_GT(shows(1006, "Temp1.png", "Temp1_P.png", c.temp1), 0.95);
        EXPECT_GT(shows(1007, "Start.png", "Start_P.png", c.start), 0.95);
    }
}

TEST(SettingsPopupTest, ClosesWhenACheckFindsTheCursorAwayFromItAndFromSet) {
    WindowFixture fixture;
    fixture.RevealAndWait();
    // The cursor is outside the popup but on Set, and the check must not close it then.
    QPoint cursor(1380 + 10, 260 + 10);  // still on Set, where the click opened it
    QPointer<SettingsPopup> popup = &Open(fixture, &cursor);

    // CheckCursor runs the closing check at once, without waiting for its timer.
    popup->CheckCursor();
    // The QPointer turns null if the popup is deleted, so it tells a closed popup from a gone one.
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());

    cursor = QPoint(1380 + 40, 290 + 50);  // inside
    popup->CheckCursor();
    EXPECT_TRUE(popup->isVisible());
    // (1461, 390) is the last pixel, so the popup covers 82 by 101 pixels from (1380, 290).
    cursor = QPoint(1380 + 81, 290 + 100);  // its last pixel
    popup->CheckCursor();
    EXPECT_TRUE(popup->isVisible());

    cursor = QPoint(1380 + 82, 290 + 50);  // one pixel to the right
    popup->CheckCursor();
    // Right after the check the popup is hidden, or already deleted.
    EXPECT_FALSE(popup && popup->isVisible());
    // Running events lets the deferred deletion happen, after which the pointer and the window's
    // popup are both null.
    ProcessPaints();
    EXPECT_FALSE(popup) << "closed and gone";
    EXPECT_EQ(fixture.window().settingsPopup(), nullptr);

    // The periodic check does it by itself within a few of its periods.
    cursor = QPoint(1390, 300);
    // Reopened with the cursor inside, so that only the later move away can close it.
    popup = &Open(fixture, &cursor);
    const auto away = std::chrono::steady_clock::now();
    cursor = QPoint(200, 200);
    // No direct call: only the popup's own periodic check can close it here, and it must do so
    // within a second.
    ASSERT_TRUE(ProcessUntil([&] { return !popup || !popup->isVisible(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - away, std::chrono::milliseconds(1000));
}

TEST(SettingsPopupTest, EnterAndEscapeDoNotCloseIt) {
    WindowFixture fixture;
    fixture.RevealAndWait();
    QPoint cursor(1390, 300);
    SettingsPopup& popup = Open(fixture, &cursor);
    // Each key goes both to the popup and to Temp0 itself.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&popup, key);
        QTest::keyClick(popup.Button(1005), key);
    }
    ProcessPaints();
    EXPECT_TRUE(popup.isVisible());
    // TEMPERATURE still 1 shows that no key pressed Temp0 either.
    EXPECT_EQ(Value(fixture.settingsPath(), "TEMPERATURE"), "1");
}

TEST(SettingsPopupTest, SaveSettingWritesTheUnitAndTheAutostartEntry) {
    WindowFixture fixture;  // TEMPERATURE=1, ATUO START=0
    fixture.RevealAndWait();
    MainWindow& window = fixture.window();
    ASSERT_FALSE(std::filesystem::exists(fixture.autostartEntry()));

    // A frame on the page first, so the gauges show a value.
    SensorReadings r;
    r.cpuTempC = 45.0f;
    // The frame comes from another thread, as the worker sends it, so that the gauge has a value
    // to convert.
    std::thread worker([&] { window.monitorPage().bridge().ShowCycle({r, 1}); });
    worker.join();
    ASSERT_TRUE(ProcessUntil(
        [&] { return window.monitorPage().Gauge(1320)->valueText() == QStringLiteral("45"); }));

    QPoint cursor(1390, 300);
    SettingsPopup& popup = Open(fixture, &cursor);
    QTest::mouseClick(popup.Button(1005), Qt::LeftButton);
    EXPECT_EQ(Value(fixture.settingsPath(), "TEMPERATURE"), "0");
    EXPECT_EQ(window.settings().temperatureUnit, 0);
    EXPECT_EQ(window.monitorPage().temperatureUnit(), 0);
    // 45 °C under unit 0 is 45 × 9 / 5 + 32 = 113, shown at once without a new frame.
    EXPECT_EQ(window.monitorPage().Gauge(1320)->valueText(), QStringLiteral("113"));
    EXPECT_TRUE(popup.Button(1005)->selected());
    EXPECT_FALSE(popup.Button(1006)->selected());
    // Clicking the already selected Temp0 again leaves the unit at 0 rather than toggling it.
    QTest::mouseClick(popup.Button(1005), Qt::LeftButton);
    EXPECT_EQ(Value(fixture.settingsPath(), "TEMPERATURE"), "0");

    QTest::mouseClick(popup.Button(1006), Qt::LeftButton);
    EXPECT_EQ(Value(fixture.settingsPath(), "TEMPERATURE"), "1");
    // Back to unit 1, the gauge shows the same frame's 45 again.
    EXPECT_EQ(window.monitorPage().Gauge(1320)->valueText(), QStringLiteral("45"));

    QTest::mouseClick(popup.Button(1007), Qt::LeftButton);
    // The key is spelled "ATUO START" as it stands in the file.
    EXPECT_EQ(Value(fixture.settingsPath(), "ATUO START"), "1");
    EXPECT_TRUE(popup.Button(1007)->selected());
    const std::string entry = ReadFile(fixture.autostartEntry());
    // The entry must hold an Exec line of its own with the launch command in quotes.
    EXPECT_NE(entry.find(std::string("\nExec=\"") + WindowFixture::kLaunchCommand + "\"\n"),
              std::string::npos)
        << entry;

    // A second click on Start toggles autostart off and deletes the entry.
    QTest::mouseClick(popup.Button(1007), Qt::LeftButton);
    EXPECT_EQ(Value(fixture.settingsPath(), "ATUO START"), "0");
    EXPECT_FALSE(popup.Button(1007)->selected());
    EXPECT_FALSE(std::filesystem::exists(fixture.autostartEntry()));
    EXPECT_EQ(window.settings().autoStart, 0);

    // The other keys are as they were; the popup is still open.
    EXPECT_EQ(Value(fixture.settingsPath(), "TFT_CTEMP"), "1");
    EXPECT_TRUE(popup.isVisible());
}

TEST(SettingsPopupTest, AHandEditedAutostartOfTwoIgnoresTheStartButton) {
    WindowFixture::Options options;
    options.settings = test::SettingsText(1, 2);
    WindowFixture fixture(options);
    fixture.RevealAndWait();
    QPoint cursor(1390, 300);
    SettingsPopup& popup = Open(fixture, &cursor);
    // With a hand-edited 2, Start changes nothing: the value stays 2 and no entry is written.
    QTest::mouseClick(popup.Button(1007), Qt::LeftButton);
    EXPECT_EQ(Value(fixture.settingsPath(), "ATUO START"), "2");
    EXPECT_FALSE(std::filesystem::exists(fixture.autostartEntry()));
}

}  // namespace
}  // namespace tqv
