// The window's language: chosen from the locale's names, Simplified Chinese or English; with the
// Chinese translations installed the window's, the tray's and the screen reader's texts are the
// Chinese ones while numbers, units and the product's name stay as they are; a translation that
// is missing leaves English and one line on standard error.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <memory>
#include <thread>
#include <vector>

#include "controls/arc_gauge.h"
#include "controls/control_ids.h"
#include "controls/image_button.h"
#include "controls/text_label.h"
#include "tests/ui/ui_test_support.h"
#include "ui/control_names.h"
#include "ui/info_page.h"
#include "ui/monitor_page.h"
#include "ui/settings_notice.h"
#include "ui/ui_language.h"
#include "ui/ui_translators.h"

namespace tqv {
namespace {

using test::ProcessUntil;
using test::WindowFixture;

TEST(UiLanguageTest, TheFirstLocaleNamingALanguageDecides) {
    const UiLanguage en = UiLanguage::English;
    const UiLanguage zh = UiLanguage::SimplifiedChinese;
    const struct {
        QStringList names;
        UiLanguage expected;
    } cases[] = {
        {{"zh_CN.UTF-8"}, zh},
        {{"zh-CN"}, zh},
        {{"zh-Hans"}, zh},
        {{"zh-Hans-CN"}, zh},
        {{"zh"}, zh},
        {{"zh_SG.UTF-8"}, zh},
        {{"zh_CN.GB18030@stroke"}, zh},
        // Traditional characters are another language.
        {{"zh_TW.UTF-8"}, en},
        {{"zh-Hant"}, en},
        {{"zh_HK"}, en},
        {{"zh-Hant-CN"}, en},
        {{"de_DE.UTF-8"}, en},
        {{"en_US.UTF-8"}, en},
        {{"C"}, en},
        {{"POSIX"}, en},
        {{}, en},
        // In order of preference (LANGUAGE="de:zh_CN"): the first language that is named wins,
        // even one we do not have; C and empty names are no language.
        {{"de_DE", "zh_CN"}, en},
        {{"en_GB", "zh_CN"}, en},
        {{"zh_CN", "en_US"}, zh},
        {{"C", "zh_CN.UTF-8"}, zh},
        {{"", "zh-Hans-CN"}, zh},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.join(u',').toStdString());
        EXPECT_EQ(UiLanguageFromNames(c.names), c.expected);
    }
    EXPECT_EQ(UiLanguageFolder(zh), QStringLiteral("zh_CN"));
    EXPECT_TRUE(UiLanguageFolder(en).isEmpty());
    EXPECT_TRUE(UiTranslators::OwnFile(en).isEmpty());
}

struct Texts {
    QString closeButton, setButton, monitorButton, displaySwitch;
    QString trayShow, trayDisplaySettings, trayQuit;
    QString tipNoDisplay, tipSerial, tipHid;
    QString boardCaption, diskCaption, notFound;
    QString gauge, loadBarName;
    QString notice;
    QString qtPress;
};

// What the window says, read off a whole window in the language installed now.
Texts ReadWindow() {
    WindowFixture fixture;
    MainWindow& window = fixture.window();
    Texts t;
    t.closeButton = window.Button(control::Close)->accessibleName();
    t.setButton = window.Button(control::Set)->accessibleName();
    t.monitorButton = window.Button(control::MonitorPage)->accessibleName();
    t.displaySwitch = ButtonAccessibleName(control::DisplaySwitch);

    const QList<QAction*> actions = window.tray().menu()->actions();
    EXPECT_EQ(actions.size(), 4);  // with the separator
    if (actions.size() == 4) {
        t.trayShow = actions[0]->text();
        t.trayDisplaySettings = actions[1]->text();
        t.trayQuit = actions[3]->text();
    }
    TrayIcon& tray = window.tray();
    tray.SetDisplayState(QStringLiteral("no display found"));
    t.tipNoDisplay = tray.toolTip();
    tray.SetDisplayState(QStringLiteral("display on /dev/ttyACM0"));
    t.tipSerial = tray.toolTip();
    tray.SetDisplayState(QStringLiteral("HID display"));
    t.tipHid = tray.toolTip();

    InfoPage& info = window.infoPage();
    t.boardCaption = info.Label(control::BoardCaption)->text();
    t.diskCaption = info.Label(control::DiskCaption)->text();
    // The fixture's empty machine has no disk.
    t.notFound = info.Label(control::DiskValue)->text();

    SensorReadings readings;
    readings.cpuTempC = 45.0f;
    readings.cpuLoadPct = 37.0f;
    readings.cpuClockMhz = 3600.0f;
    std::thread worker([&] { window.monitorPage().bridge().ShowCycle({readings, 1}); });
    worker.join();
    fixture.RevealAndWait();
    EXPECT_TRUE(ProcessUntil([&] { return window.monitorPage().Label(1300)->text() == "37 %"; }));
    // Values and units are the same in every language.
    EXPECT_EQ(window.monitorPage().Label(1300)->text(), QStringLiteral("37 %"));
    EXPECT_EQ(window.monitorPage().Gauge(control::CpuGauge)->valueText(), QStringLiteral("45"));
    EXPECT_EQ(window.monitorPage().Gauge(control::CpuGauge)->unitText(), QStringLiteral("\u2103"));
    t.gauge = QAccessible::queryAccessibleInterface(window.monitorPage().Gauge(control::CpuGauge))
                  ->text(QAccessible::Name);
    t.loadBarName = window.monitorPage().Label(1300)->accessibleDescription();
    // The product's name is no word of any language.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("TARQUELONVIST"));

    SettingsController::SaveState failed;
    failed.saved = false;
    failed.path = "/home/u/.config/tarquelonvist/Setting.ini";
    failed.reason = "Permission denied";
    t.notice = SaveNoticeText(failed);
    t.qtPress = QCoreApplication::translate("QAccessibleActionInterface", "Press");
    return t;
}

void ExpectTexts(const Texts& got, const Texts& want) {
    const struct {
        const char* what;
        const QString& got;
        const QString& want;
    } rows[] = {
        {"close button", got.closeButton, want.closeButton},
        {"set button", got.setButton, want.setButton},
        {"monitor page button", got.monitorButton, want.monitorButton},
        {"display switch", got.displaySwitch, want.displaySwitch},
        {"tray Show", got.trayShow, want.trayShow},
        {"tray Display settings", got.trayDisplaySettings, want.trayDisplaySettings},
        {"tray Quit", got.trayQuit, want.trayQuit},
        {"tip, no display", got.tipNoDisplay, want.tipNoDisplay},
        {"tip, serial display", got.tipSerial, want.tipSerial},
        {"tip, HID display", got.tipHid, want.tipHid},
        {"mainboard caption", got.boardCaption, want.boardCaption},
        {"disk caption", got.diskCaption, want.diskCaption},
        {"not found", got.notFound, want.notFound},
        {"gauge", got.gauge, want.gauge},
        {"load value", got.loadBarName, want.loadBarName},
        {"settings notice", got.notice, want.notice},
        {"Qt's own", got.qtPress, want.qtPress},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.got, row.want) << row.what;
}

TEST(TranslationTest, TheWindowSpeaksEnglishWithoutTranslatorsAndChineseWithThem) {
    const Texts english{
        "Close",
        "Settings",
        "Hardware monitor",
        "Display on",
        "Show",
        "Display settings",
        "Quit",
        "TARQUELONVIST\nno display found",
        "TARQUELONVIST\ndisplay on /dev/ttyACM0",
        "TARQUELONVIST\nHID display",
        "Mainboard",
        "Disk Drive",
        "Not found",
        "CPU temperature 45 \u2103",
        "CPU load",
        "Changes not saved to /home/u/.config/tarquelonvist/Setting.ini: Permission denied",
        "Press",
    };
    {
        const UiTranslators none(UiLanguage::English);
        EXPECT_FALSE(none.ownInstalled());
        EXPECT_FALSE(none.qtInstalled());
        SCOPED_TRACE("English");
        ExpectTexts(ReadWindow(), english);
    }
    {
        const UiTranslators chinese(UiLanguage::SimplifiedChinese);
        ASSERT_TRUE(chinese.ownInstalled()) << "the built-in translation";
        EXPECT_TRUE(chinese.qtInstalled()) << "Debian's Qt translations (qt6-translations-l10n)";
        SCOPED_TRACE("Chinese");
        ExpectTexts(
            ReadWindow(),
            {
                "关闭",
                "设置",
                "硬件监控",
                "开启显示屏",
                "显示窗口",
                "显示屏设置",
                "退出",
                "TARQUELONVIST\n未找到显示屏",
                "TARQUELONVIST\n显示屏：/dev/ttyACM0",
                "TARQUELONVIST\nHID 显示屏",
                "主板",
                "硬盘",
                "未找到",
                "CPU 温度 45 \u2103",
                "CPU 使用率",
                // The system's reason stays as the system gave it.
                "更改未能保存到 /home/u/.config/tarquelonvist/Setting.ini：Permission denied",
                "按下",
            });
    }
    // Removed again: English.
    SCOPED_TRACE("English again");
    ExpectTexts(ReadWindow(), english);
}

// The columns of `label` where its text leaves ink: its picture with the text against its
// picture without.
std::vector<int> InkColumns(TextLabel& label) {
    const QString text = label.text();
    const QImage with = label.grab().toImage();
    label.SetText(QString());
    const QImage without = label.grab().toImage();
    label.SetText(text);
    std::vector<int> columns;
    for (int x = 0; x < with.width(); ++x) {
        for (int y = 0; y < with.height(); ++y) {
            if (with.pixel(x, y) != without.pixel(x, y)) {
                columns.push_back(x);
                break;
            }
        }
    }
    return columns;
}

// The information page's captions end at their box's right edge: a caption too long for its box
// would run out of it on the left and be cut there, which no language may do.
TEST(TranslationTest, TheInformationPagesCaptionsFitTheirBoxesInEveryLanguage) {
    for (const UiLanguage language : {UiLanguage::English, UiLanguage::SimplifiedChinese}) {
        const UiTranslators translators(language);
        SCOPED_TRACE(UiLanguageFolder(language).toStdString());
        WindowFixture fixture;
        InfoPage& info = fixture.window().infoPage();
        for (const int id : {control::CpuCaption, control::BoardCaption, control::RamCaption,
                             control::DiskCaption, control::GraphicsCaption, control::SoundCaption,
                             control::NetworkCaption, control::SystemCaption}) {
            TextLabel* caption = info.Label(id);
            ASSERT_NE(caption, nullptr) << id;
            SCOPED_TRACE(caption->text().toStdString());
            const std::vector<int> ink = InkColumns(*caption);
            ASSERT_FALSE(ink.empty()) << "the caption is drawn";
            EXPECT_GE(ink.front(), 2) << "the caption starts inside its box, not cut at its edge";
        }
    }
}

TEST(TranslationTest, AMissingTranslationLeavesEnglishAndSaysSoOnStandardError) {
    testing::internal::CaptureStderr();
    {
        const UiTranslators chinese(UiLanguage::SimplifiedChinese,
                                    QStringLiteral("/nonexistent/tarquelonvist_zh_CN.qm"),
                                    QStringLiteral("/nonexistent/qt"));
        EXPECT_FALSE(chinese.ownInstalled());
        EXPECT_FALSE(chinese.qtInstalled());
        EXPECT_EQ(ButtonAccessibleName(control::Close), QStringLiteral("Close"));
        EXPECT_EQ(DisplayStateText(QStringLiteral("no display found")),
                  QStringLiteral("no display found"));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "tarquelonvist: the window's translation /nonexistent/tarquelonvist_zh_CN.qm is "
              "missing or unreadable; its texts stay in English\n"
              "tarquelonvist: Qt's translation /nonexistent/qt/qtbase_zh_CN.qm is missing or "
              "unreadable; its texts stay in English\n");

    // Ours there, Qt's missing: ours is used all the same.
    testing::internal::CaptureStderr();
    const UiTranslators half(UiLanguage::SimplifiedChinese, {}, QStringLiteral("/nonexistent/qt"));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(half.ownInstalled());
    EXPECT_FALSE(half.qtInstalled());
    EXPECT_EQ(ButtonAccessibleName(control::Close), QStringLiteral("关闭"));
}

TEST(TranslationTest, DisplayStatesOtherThanTheMonitorsThreeAreShownAsTheyCame) {
    const UiTranslators chinese(UiLanguage::SimplifiedChinese);
    const struct {
        const char* state;
        const char* shown;
    } cases[] = {
        {"display on /dev/ttyUSB1", "显示屏：/dev/ttyUSB1"},
        {"display on ", "显示屏："},
        {"Display on /dev/ttyACM0", "Display on /dev/ttyACM0"},
        {"no display found yet", "no display found yet"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayStateText(QString::fromUtf8(c.state)), QString::fromUtf8(c.shown))
            << c.state;
}

}  // namespace
}  // namespace tqv
