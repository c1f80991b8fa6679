// The display settings page inside the real main window: where its controls stand, the page
// switch that shows it, the looks of its switches, segments, group buttons and pictures, what
// each command writes and hands to the monitor page (and in which order), the preview by value,
// orientation and unit, what a restart shows, and the values a hand edit puts out of range.
#include "ui/display_settings_page.h"
#include "controls/skin_layout.h"

#include <gtest/gtest.h>
#include <QWindow>
#include <QtTest/QTest>
#include <filesystem>
#include <map>
#include <vector>

#include "tests/controls/controls_test_support.h"
#include "tests/support/files.h"
#include "tests/ui/ui_test_support.h"
#include "ui/info_page.h"
#include "ui/main_window.h"
#include "ui/monitor_page.h"

namespace tqv {
namespace {

using test::Grab;
using test::PictureSize;
using test::ProcessPaints;
using test::ReadFile;
using test::SettingsValues;
using test::ShareShown;
using test::SkinPath;
using test::WindowFixture;

constexpr const char* kValueKeys[8] = {"TFT_CTEMP", "TFT_CFREQ", "TFT_CTRPM", "TFT_CPOWER",
                                       "TFT_GTEMP", "TFT_GFREQ", "TFT_GTRPM", "TFT_GPOWER"};
constexpr QPoint kLying(470, 130);
constexpr QPoint kStanding(500, 85);

// `text` (a settings file) with `key`'s line set to `value`.
std::string With(std::string text, const std::string& key, const std::string& value) {
    const std::size_t at = text.find("\n" + key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    const std::size_t start = at + key.size() + 2;
    return text.replace(start, text.find('\n', start) - start, value);
}

// The keys whose values differ between two versions of a settings file.
std::vector<std::string> Changed(const std::string& before, const std::string& after) {
    const auto old = SettingsValues(before);
    std::vector<std::string> keys;
    for (const auto& [key, value] : SettingsValues(after)) {
        const auto it = old.find(key);
        if (it == old.end() || it->second != value)
            keys.push_back(key);
    }
    return keys;
}

// The share of the pixels where page background `id` differs from the two others that the
// window's panel shows as `id`'s, sampled over the whole page.
double BackgroundShare(const QImage& grab, int id) {
    auto page = [](int of) {
        return QImage(QStringLiteral(":/skin/%1.png").arg(of))
            .convertToFormat(QImage::Format_ARGB32);
    };
    const QImage chosen = page(id);
    std::vector<QImage> others;
    for (int other : {334, 335, 338}) {
        if (other != id)
            others.push_back(page(other));
    }
    int differing = 0;
    int shown = 0;
    for (int y = 0; y < 419; y += 3) {
        for (int x = 0; x < 719; x += 3) {
            bool differs = true;
            for (const QImage& other : others)
                differs =
                    differs && !test::Near(chosen.pixelColor(x, y), other.pixelColor(x, y), 8);
            if (!differs)
                continue;
            ++differing;
            if (test::Near(test::At(grab, 238 + x, 96 + y), chosen.pixelColor(x, y)))
                ++shown;
        }
    }
    return differing < 100 ? -1.0 : static_cast<double>(shown) / differing;
}

// One hand-over to the monitor, with the settings file as it stood at that moment.
struct HandOver {
    std::uint8_t unit;
    DisplaySettings settings;
    std::string file;
};

// The main window with its display settings page, every hand-over to the monitor recorded.
class PageFixture {
  public:
    explicit PageFixture(std::string settings = test::SettingsText(1, 0))
        : fixture_(OptionsFor(std::move(settings))) {
        fixture_.service().onDisplaySettingsApplied = [this](std::uint8_t unit,
                                                             const DisplaySettings& s) {
            handOvers.push_back({unit, s, ReadFile(fixture_.settingsPath())});
        };
    }

    MainWindow& window() { return fixture_.window(); }
    DisplaySettingsPage& page() { return fixture_.window().displayPage(); }
    std::string settingsPath() const { return fixture_.settingsPath(); }
    std::string File() const { return ReadFile(fixture_.settingsPath()); }
    std::string Value(const std::string& key) const { return SettingsValues(File())[key]; }

    // Reveals the window with the display settings page shown and lets it paint.
    void Show() {
        fixture_.RevealAndWait();
        window().OnCommand(1013);
        ProcessPaints();
    }

    void Click(int id) {
        QTest::mouseClick(page().Button(id), Qt::LeftButton);
        ProcessPaints();
    }

    // The share of `picture`'s opaque pixels the page shows at `control`'s place.
    double Shows(const QWidget& control, const QString& picture) {
        return ShareShown(Grab(page()), control.pos(), QImage(SkinPath(picture)));
    }

    std::vector<HandOver> handOvers;

  private:
    static WindowFixture::Options OptionsFor(std::string settings) {
        WindowFixture::Options options;
        options.settings = std::move(settings);
        return options;
    }

    WindowFixture fixture_;
};

TEST(DisplayPageTest, ControlsStandWhereThePageSetsThem) {
    PageFixture fixture;
    DisplaySettingsPage& page = fixture.page();
    MainWindow& window = fixture.window();

    EXPECT_EQ(page.parentWidget(), &window);
    EXPECT_EQ(page.geometry(), QRect(layout::kPagePanel.x, layout::kPagePanel.y,
                                     layout::kPagePanel.width, layout::kPagePanel.height));
    EXPECT_FALSE(page.isVisibleTo(&window)) << "created hidden";
    EXPECT_EQ(page.mask(), QRegion(0, 0, 720, 421)) << "background 338 is opaque";

    const struct {
        int id;
        const char* picture;
        QPoint at;
        bool shown;  // with the CPU group selected
    } buttons[] = {
        {1014, "Open_H.png", {220, 105}, true},    {1015, "Open_H.png", {220, 152}, true},
        {1016, "Open_H.png", {220, 201}, true},    {1017, "Open_H.png", {220, 250}, true},
        {1018, "Open_H.png", {220, 105}, false},   {1019, "Open_H.png", {220, 152}, false},
        {1020, "Open_H.png", {220, 201}, false},   {1021, "Open_H.png", {220, 250}, false},
        {1022, "CBox.png", {180, 52}, true},       {1023, "GBox.png", {240, 52}, true},
        {1024, "Open.png", {220, 375}, true},      {1025, "Speed.png", {550, 380}, true},
        {1026, "Speed.png", {590, 380}, true},     {1027, "Speed.png", {630, 380}, true},
        {1028, "Animation.png", {580, 323}, true}, {1029, "Turn.png", {640, 323}, true},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.id);
        ASSERT_NE(page.Button(b.id), nullptr);
        EXPECT_EQ(page.Button(b.id)->geometry(),
                  QRect(b.at, PictureSize(QString::fromLatin1(b.picture))));
        EXPECT_EQ(page.Button(b.id)->isVisibleTo(&page), b.shown);
    }
    EXPECT_EQ(page.Button(1013), nullptr);
    EXPECT_EQ(page.Button(1030), nullptr);

    const struct {
        int id;
        const char* picture;
        QPoint at;
        bool shown;
    } views[] = {{1324, "CTempC_H.png", kLying, true},
                 {1330, "Tft_Cpu.png", {75, 110}, true},
                 {1331, "Tft_Gpu.png", {75, 110}, false}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.id);
        ASSERT_NE(page.View(v.id), nullptr);
        EXPECT_EQ(page.View(v.id)->geometry(),
                  QRect(v.at, PictureSize(QString::fromLatin1(v.picture))));
        EXPECT_EQ(page.View(v.id)->isVisibleTo(&page), v.shown);
    }

    EXPECT_EQ(page.selectedGroup(), DisplaySettingsPage::kCpuGroup);
    EXPECT_EQ(page.previewIndex(), 0);
    EXPECT_EQ(page.temperatureUnit(), 1);
    EXPECT_EQ(page.displaySettings(), window.settings().display);
    EXPECT_TRUE(fixture.handOvers.empty()) << "setting the page up hands nothing over";
}

TEST(DisplayPageTest, ItsHiddenCommandShowsThePageAndClearsTheVisiblePageButtons) {
    PageFixture fixture;
    MainWindow& window = fixture.window();
    fixture.Show();

    EXPECT_TRUE(fixture.page().isVisible());
    EXPECT_FALSE(window.monitorPage().isVisible());
    EXPECT_FALSE(window.infoPage().isVisible());
    EXPECT_TRUE(window.Button(1013)->selected());
    EXPECT_TRUE(window.Button(1013)->isHidden()) << "its button stays hidden";
    EXPECT_FALSE(window.Button(1003)->selected());
    EXPECT_FALSE(window.Button(1004)->selected());
    EXPECT_TRUE(window.updatesEnabled());

    // Both visible page buttons in their normal look; the panel shows background 338.
    const QImage grab = Grab(window);
    EXPECT_GT(ShareShown(grab, {layout::kMonitorPageButton.x, layout::kMonitorPageButton.y},
                         QImage(SkinPath("HD_Mon.png"))),
              0.95);
    EXPECT_GT(ShareShown(grab, {layout::kInfoPageButton.x, layout::kInfoPageButton.y},
                         QImage(SkinPath("HD_Info.png"))),
              0.95);
    EXPECT_GT(BackgroundShare(grab, 338), 0.8) << "the controls cover the rest";
    EXPECT_LT(BackgroundShare(grab, 334), 0.05);
    EXPECT_LT(BackgroundShare(grab, 335), 0.05);

    // The visible buttons take their pages back.
    QTest::mouseClick(window.Button(1004), Qt::LeftButton);
    EXPECT_FALSE(fixture.page().isVisible());
    EXPECT_TRUE(window.infoPage().isVisible());
    EXPECT_FALSE(window.Button(1013)->selected());
    window.OnCommand(1013);
    QTest::mouseClick(window.Button(1003), Qt::LeftButton);
    EXPECT_FALSE(fixture.page().isVisible());
    EXPECT_TRUE(window.monitorPage().isVisible());
    EXPECT_TRUE(window.Button(1003)->selected());
}

TEST(DisplayPageTest, SwitchesSegmentsAndButtonsLookAsTheSettingsSay) {
    std::string text = test::SettingsText(1, 0);
    text = With(text, "TFT_CFREQ", "0");
    text = With(text, "TFT_CPOWER", "0");
    text = With(text, "TFT_SPEED", "1");
    PageFixture fixture(text);
    fixture.Show();
    DisplaySettingsPage& page = fixture.page();

    const struct {
        int id;
        const char* picture;
        const char* other;
    } looks[] = {
        {1014, "Open_H.png", "Open.png"},   {1015, "Open.png", "Open_H.png"},
        {1016, "Open_H.png", "Open.png"},   {1017, "Open.png", "Open_H.png"},
        {1024, "Open_H.png", "Open.png"},   {1025, "Speed_H.png", "Speed.png"},
        {1026, "Speed_H.png", "Speed.png"}, {1027, "Speed.png", "Speed_H.png"},
    };
    for (const auto& l : looks) {
        SCOPED_TRACE(l.id);
        EXPECT_TRUE(page.Button(l.id)->toggleMode());
        EXPECT_GT(fixture.Shows(*page.Button(l.id), QString::fromLatin1(l.picture)), 0.95);
        EXPECT_LT(fixture.Shows(*page.Button(l.id), QString::fromLatin1(l.other)), 0.9);
    }
    EXPECT_TRUE(page.Button(1028)->selected()) << "the animation is on";
    EXPECT_GT(fixture.Shows(*page.Button(1028), "Animation_P.png"), 0.95);
    EXPECT_GT(fixture.Shows(*page.Button(1022), "CBox.png"), 0.95);
    EXPECT_GT(fixture.Shows(*page.Button(1023), "GBox.png"), 0.95);
    EXPECT_GT(fixture.Shows(*page.View(1330), "Tft_Cpu.png"), 0.95);
    EXPECT_GT(fixture.Shows(*page.View(1324), "CTempC_H.png"), 0.95);

    // The GPU group: both group buttons take their other pictures, the GPU's picture and
    // switches stand where the CPU's stood.
    fixture.Click(1023);
    EXPECT_GT(fixture.Shows(*page.Button(1022), "CBox_H.png"), 0.95);
    EXPECT_GT(fixture.Shows(*page.Button(1023), "GBox_H.png"), 0.95);
    EXPECT_GT(fixture.Shows(*page.View(1331), "Tft_Gpu.png"), 0.95);
    EXPECT_LT(fixture.Shows(*page.View(1331), "Tft_Cpu.png"), 0.9);
    EXPECT_GT(fixture.Shows(*page.View(1324), "GTempC_H.png"), 0.95);
    for (int id = 1018; id <= 1021; ++id)
        EXPECT_GT(fixture.Shows(*page.Button(id), "Open_H.png"), 0.95) << id;

    // And back.
    fixture.Click(1022);
    EXPECT_GT(fixture.Shows(*page.Button(1022), "CBox.png"), 0.95);
    EXPECT_GT(fixture.Shows(*page.Button(1023), "GBox.png"), 0.95);
    EXPECT_GT(fixture.Shows(*page.View(1330), "Tft_Cpu.png"), 0.95);
    EXPECT_GT(fixture.Shows(*page.Button(1015), "Open.png"), 0.95);
}

TEST(DisplayPageTest, AClickAtASharedPlaceReachesOnlyTheShownGroupsSwitch) {
    PageFixture fixture;
    fixture.Show();
    MainWindow& window = fixture.window();
    DisplaySettingsPage& page = fixture.page();
    // The middle of the temperature switch, in the window's coordinates.
    const QPoint temperature =
        QPoint(layout::kPagePanel.x, layout::kPagePanel.y) + page.Button(1014)->geometry().center();
    ASSERT_EQ(page.Button(1014)->geometry(), page.Button(1018)->geometry());

    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, temperature);
    ProcessPaints();
    EXPECT_EQ(fixture.Value("TFT_CTEMP"), "0");
    EXPECT_EQ(fixture.Value("TFT_GTEMP"), "1");
    EXPECT_EQ(page.displaySettings().showCpuTemp, 0);
    EXPECT_EQ(page.displaySettings().showGpuTemp, 1);

    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                      QPoint(layout::kPagePanel.x, layout::kPagePanel.y) +
                          page.Button(1023)->geometry().center());
    ProcessPaints();
    ASSERT_EQ(page.selectedGroup(), DisplaySettingsPage::kGpuGroup);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, temperature);
    ProcessPaints();
    EXPECT_EQ(fixture.Value("TFT_CTEMP"), "0");
    EXPECT_EQ(fixture.Value("TFT_GTEMP"), "0");
    EXPECT_EQ(fixture.handOvers.size(), 2u);
}

TEST(DisplayPageTest, AValueSwitchWritesItsKeyShowsItsValueAndHandsTheBlockOver) {
    // Stored 0 goes to 1, 1 to 0, and a hand-edited 2 (counted as on) to 0 in one click.
    const struct {
        const char* stored;
        std::uint8_t after;
    } cases[] = {{"0", 1}, {"1", 0}, {"2", 0}};
    const struct {
        int id;
        int index;
        const char* preview;
    } switches[] = {{1015, 1, "CFreq_H.png"},  {1016, 2, "CRpm_H.png"},  {1017, 3, "CPower_H.png"},
                    {1018, 4, "GTempC_H.png"}, {1019, 5, "GFreq_H.png"}, {1020, 6, "GRpm_H.png"},
                    {1021, 7, "GPower_H.png"}, {1014, 0, "CTempC_H.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored);
        std::string text = test::SettingsText(1, 0);
        for (const char* key : kValueKeys)
            text = With(text, key, c.stored);
        PageFixture fixture(text);
        fixture.Show();
        DisplaySettingsPage& page = fixture.page();
        if (std::string(c.stored) == "2") {
            // A state of 2 keeps the look the switch had: its normal one.
            EXPECT_GT(fixture.Shows(*page.Button(1014), "Open.png"), 0.95);
        }

        for (const auto& s : switches) {
            SCOPED_TRACE(s.id);
            fixture.page().SelectGroup(s.index < 4 ? DisplaySettingsPage::kCpuGroup
                                                   : DisplaySettingsPage::kGpuGroup);
            ProcessPaints();
            const std::string before = fixture.File();
            const std::size_t handOvers = fixture.handOvers.size();
            fixture.Click(s.id);

            const std::string key = kValueKeys[s.index];
            EXPECT_EQ(Changed(before, fixture.File()), std::vector<std::string>{key});
            EXPECT_EQ(fixture.Value(key), std::to_string(c.after));
            EXPECT_EQ(page.switchStates()[static_cast<std::size_t>(s.index)], c.after);
            EXPECT_EQ(page.Button(s.id)->toggleState(), c.after);
            EXPECT_EQ(page.previewIndex(), s.index) << "whether turned on or off";
            EXPECT_GT(fixture.Shows(*page.View(1324), QString::fromLatin1(s.preview)), 0.95);
            EXPECT_GT(fixture.Shows(*page.Button(s.id), c.after ? "Open_H.png" : "Open.png"), 0.95);
            ASSERT_EQ(fixture.handOvers.size(), handOvers + 1);
            const HandOver& last = fixture.handOvers.back();
            EXPECT_EQ(last.settings, page.displaySettings()) << "the whole block";
            EXPECT_EQ(last.unit, 1);
            EXPECT_EQ(SettingsValues(last.file)[key], std::to_string(c.after)) << "written first";
        }
        EXPECT_EQ(page.displaySettings().displayOn, 1) << "the display switch stays as it was";
        EXPECT_EQ(fixture.Value("TFT_OPEN"), "1");
        EXPECT_EQ(page.Button(1024)->toggleState(), 1);
    }
}

TEST(DisplayPageTest, TheDisplaySwitchWritesNineKeysInOrderEachHandedOver) {
    PageFixture fixture;
    fixture.Show();
    DisplaySettingsPage& page = fixture.page();
    const std::vector<std::string> order = {"TFT_OPEN",  "TFT_CTEMP",  "TFT_CFREQ",
                                            "TFT_CTRPM", "TFT_CPOWER", "TFT_GTEMP",
                                            "TFT_GFREQ", "TFT_GTRPM",  "TFT_GPOWER"};
    fixture.Click(1017);  // CPU power off; the preview shows it
    fixture.handOvers.clear();

    for (const std::uint8_t on : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "display " << int(on));
        std::string before = fixture.File();
        fixture.handOvers.clear();
        fixture.Click(1024);

        ASSERT_EQ(fixture.handOvers.size(), 9u) << "one hand-over after each write";
        std::vector<std::string> written;
        for (const HandOver& h : fixture.handOvers) {
            // CPU power was already off: turning the display off writes its 0 again.
            const auto changed = Changed(before, h.file);
            written.push_back(changed.size() == 1 ? changed.front()
                              : changed.empty()   ? "(same value)"
                                                  : "(several)");
            before = h.file;
            EXPECT_EQ(h.settings.displayOn, on);
            EXPECT_EQ(h.settings.showCpuLoad, 1);
            EXPECT_EQ(h.settings.showGpuLoad, 1);
        }
        std::vector<std::string> expected = order;
        if (on == 0)
            expected[4] = "(same value)";
        EXPECT_EQ(written, expected);
        // The first hand-over carries the display's new state; all eight values follow from the
        // second on.
        EXPECT_EQ(fixture.handOvers[1].settings.showCpuTemp, on);
        EXPECT_EQ(fixture.handOvers.back().settings, page.displaySettings());
        for (const char* key : kValueKeys)
            EXPECT_EQ(fixture.Value(key), std::to_string(on)) << key;
        EXPECT_EQ(fixture.Value("TFT_CLOAD"), "1");
        EXPECT_EQ(fixture.Value("TFT_GLOAD"), "1");
        for (int id = 1014; id <= 1017; ++id)
            EXPECT_GT(fixture.Shows(*page.Button(id), on ? "Open_H.png" : "Open.png"), 0.95);
        EXPECT_GT(fixture.Shows(*page.Button(1024), on ? "Open_H.png" : "Open.png"), 0.95);
        EXPECT_EQ(page.previewIndex(), 3) << "the preview is left as it was";
        EXPECT_GT(fixture.Shows(*page.View(1324), "CPower_H.png"), 0.95);
    }

    // Turning all eight off one by one leaves the display switch on.
    for (int id = 1014; id <= 1021; ++id) {
        page.SelectGroup(id < 1018 ? DisplaySettingsPage::kCpuGroup
                                   : DisplaySettingsPage::kGpuGroup);
        fixture.Click(id);
    }
    EXPECT_EQ(fixture.Value("TFT_OPEN"), "1");
    EXPECT_EQ(page.Button(1024)->toggleState(), 1);
    EXPECT_EQ(page.displaySettings().showCpuTemp + page.displaySettings().showGpuPower, 0);
}

TEST(DisplayPageTest, SpeedSegmentsAndTheAnimationButtonWriteTheirKeys) {
    PageFixture fixture;
    fixture.Show();
    DisplaySettingsPage& page = fixture.page();
    const struct {
        int id;
        const char* value;
        bool lit[3];
    } segments[] = {{1027, "2", {true, true, true}},
                    {1026, "1", {true, true, false}},
                    {1025, "0", {true, false, false}},
                    {1025, "0", {true, false, false}}};  // the same value written again
    for (const auto& s : segments) {
        SCOPED_TRACE(s.id);
        const std::size_t handOvers = fixture.handOvers.size();
        fixture.Click(s.id);
        EXPECT_EQ(fixture.Value("TFT_SPEED"), s.value);
        EXPECT_EQ(fixture.handOvers.size(), handOvers + 1);
        EXPECT_EQ(fixture.handOvers.back().settings.rotationSpeed, std::stoi(s.value));
        for (int i = 0; i < 3; ++i) {
            EXPECT_GT(fixture.Shows(*page.Button(1025 + i), s.lit[i] ? "Speed_H.png" : "Speed.png"),
                      0.95)
                << i;
        }
    }

    fixture.Click(1028);
    EXPECT_EQ(fixture.Value("TFT_ANIMATION"), "0");
    EXPECT_FALSE(page.Button(1028)->selected());
    EXPECT_EQ(fixture.handOvers.back().settings.animation, 0);
    fixture.Click(1028);
    EXPECT_EQ(fixture.Value("TFT_ANIMATION"), "1");
    EXPECT_TRUE(page.Button(1028)->selected());
    EXPECT_EQ(fixture.handOvers.back().settings.animation, 1);
}

TEST(DisplayPageTest, FourTurnsWriteTheOrientationFourTimesAndMoveThePreview) {
    PageFixture fixture;
    fixture.Show();
    DisplaySettingsPage& page = fixture.page();
    fixture.Click(1016);  // CPU fan off: the preview shows the fan
    const std::size_t handOvers = fixture.handOvers.size();

    const struct {
        const char* orientation;
        QPoint at;
        const char* picture;
    } turns[] = {{"1", kStanding, "CRpm_V.png"},
                 {"2", kLying, "CRpm_H.png"},
                 {"3", kStanding, "CRpm_V.png"},
                 {"0", kLying, "CRpm_H.png"}};
    for (const auto& t : turns) {
        SCOPED_TRACE(t.orientation);
        const std::string before = fixture.File();
        fixture.Click(1029);
        EXPECT_EQ(Changed(before, fixture.File()), std::vector<std::string>{"TFT_TURN"});
        EXPECT_EQ(fixture.Value("TFT_TURN"), t.orientation);
        EXPECT_EQ(page.View(1324)->geometry(),
                  QRect(t.at, PictureSize(QString::fromLatin1(t.picture))));
        EXPECT_GT(fixture.Shows(*page.View(1324), QString::fromLatin1(t.picture)), 0.95);
        EXPECT_EQ(page.previewIndex(), 2);
    }
    EXPECT_EQ(fixture.handOvers.size(), handOvers + 4);
    EXPECT_EQ(page.displaySettings().orientation, 0);

    // A value touched while the display stands: its standing picture, at the same place.
    fixture.Click(1029);
    fixture.Click(1015);
    EXPECT_EQ(page.View(1324)->pos(), kStanding);
    EXPECT_GT(fixture.Shows(*page.View(1324), "CFreq_V.png"), 0.95);
}

TEST(DisplayPageTest, SwitchingGroupsWritesNothingAndHandsNothingOver) {
    PageFixture fixture;
    fixture.Show();
    DisplaySettingsPage& page = fixture.page();
    const std::string before = fixture.File();
    const auto modified = std::filesystem::last_write_time(fixture.settingsPath());

    fixture.Click(1023);
    EXPECT_EQ(page.selectedGroup(), DisplaySettingsPage::kGpuGroup);
    EXPECT_EQ(page.previewIndex(), 4);
    fixture.Click(1023);
    fixture.Click(1022);
    EXPECT_EQ(page.selectedGroup(), DisplaySettingsPage::kCpuGroup);
    EXPECT_EQ(page.previewIndex(), 0);

    EXPECT_TRUE(fixture.handOvers.empty());
    EXPECT_EQ(fixture.File(), before);
    EXPECT_EQ(std::filesystem::last_write_time(fixture.settingsPath()), modified);
}

TEST(DisplayPageTest, AUnitChangeShowsTheSelectedGroupsTemperatureInTheNewUnit) {
    PageFixture fixture;
    fixture.Show();
    DisplaySettingsPage& page = fixture.page();
    MainWindow& window = fixture.window();

    fixture.Click(1023);
    fixture.Click(1019);  // the preview shows the GPU clock
    ASSERT_GT(fixture.Shows(*page.View(1324), "GFreq_H.png"), 0.95);
    const std::size_t handOvers = fixture.handOvers.size();

    window.service().SetTemperatureUnit(0);  // the settings popup's Fahrenheit
    ProcessPaints();
    EXPECT_EQ(page.temperatureUnit(), 0);
    EXPECT_EQ(page.previewIndex(), 4);
    EXPECT_GT(fixture.Shows(*page.View(1324), "GTempF_H.png"), 0.95);
    EXPECT_EQ(fixture.Value("TEMPERATURE"), "0") << "the main window writes the unit";
    EXPECT_EQ(fixture.handOvers.size(), handOvers) << "the page hands nothing over for it";

    fixture.Click(1022);
    EXPECT_GT(fixture.Shows(*page.View(1324), "CTempF_H.png"), 0.95);
    fixture.Click(1029);
    window.service().SetTemperatureUnit(1);
    ProcessPaints();
    EXPECT_GT(fixture.Shows(*page.View(1324), "CTempC_V.png"), 0.95);

    // Later hand-overs carry the page's new unit.
    fixture.Click(1014);
    EXPECT_EQ(fixture.handOvers.back().unit, 1);
}

TEST(DisplayPageTest, ARestartShowsTheCpuGroupAndItsTemperatureWithWhatWasChosen) {
    std::string saved;
    {
        PageFixture fixture;
        fixture.Show();
        fixture.Click(1023);
        fixture.Click(1020);  // GPU fan off; the preview shows it
        fixture.Click(1029);  // standing
        fixture.Click(1026);
        ASSERT_EQ(fixture.page().previewIndex(), 6);
        saved = fixture.File();
    }
    PageFixture fixture(saved);
    fixture.Show();
    DisplaySettingsPage& page = fixture.page();
    EXPECT_EQ(page.selectedGroup(), DisplaySettingsPage::kCpuGroup);
    EXPECT_EQ(page.previewIndex(), 0);
    EXPECT_TRUE(page.Button(1014)->isVisible());
    EXPECT_FALSE(page.Button(1018)->isVisible());
    EXPECT_EQ(page.View(1324)->geometry(), QRect(kStanding, PictureSize("CTempC_V.png")));
    EXPECT_GT(fixture.Shows(*page.View(1324), "CTempC_V.png"), 0.95);
    EXPECT_EQ(page.displaySettings().showGpuFan, 0);
    EXPECT_EQ(page.displaySettings().rotationSpeed, 1);
    EXPECT_EQ(fixture.window().settings().display, page.displaySettings());
    EXPECT_GT(fixture.Shows(*page.Button(1026), "Speed_H.png"), 0.95);
}

TEST(DisplayPageTest, HandEditedValuesOutOfRangeStayUntilTheUserChangesThem) {
    std::string text = test::SettingsText(5, 0);
    text = With(text, "TFT_SPEED", "5");
    text = With(text, "TFT_ANIMATION", "2");
    text = With(text, "TFT_TURN", "7");
    PageFixture fixture(text);
    fixture.Show();
    DisplaySettingsPage& page = fixture.page();

    // Speed 5 lights no segment.
    for (int id = 1025; id <= 1027; ++id) {
        EXPECT_FALSE(page.Button(id)->toggleMode()) << id;
        EXPECT_GT(fixture.Shows(*page.Button(id), "Speed.png"), 0.95) << id;
    }
    // Animation 2: its button does nothing.
    EXPECT_FALSE(page.Button(1028)->selected());
    fixture.Click(1028);
    EXPECT_EQ(fixture.Value("TFT_ANIMATION"), "2");
    EXPECT_TRUE(fixture.handOvers.empty());
    // Unit 5: no temperature picture, here not even one to keep; orientation 7 leaves the
    // preview unplaced.
    EXPECT_FALSE(page.View(1324)->hasPicture());
    EXPECT_EQ(page.View(1324)->size(), QSize(0, 0));
    fixture.Click(1023);
    EXPECT_FALSE(page.View(1324)->hasPicture());

    // Another value's picture is the standing one, still unplaced.
    fixture.Click(1019);
    EXPECT_EQ(QSize(page.View(1324)->pictureWidth(), page.View(1324)->pictureHeight()),
              PictureSize("GFreq_V.png"));
    EXPECT_EQ(page.View(1324)->size(), QSize(0, 0));

    // The first turn makes the orientation 0 and places the preview.
    fixture.Click(1029);
    EXPECT_EQ(fixture.Value("TFT_TURN"), "0");
    EXPECT_EQ(page.View(1324)->geometry(), QRect(kLying, PictureSize("GFreq_H.png")));
    EXPECT_GT(fixture.Shows(*page.View(1324), "GFreq_H.png"), 0.95);

    // A segment brings the speed back into range.
    fixture.Click(1026);
    EXPECT_EQ(fixture.Value("TFT_SPEED"), "1");
    EXPECT_GT(fixture.Shows(*page.Button(1025), "Speed_H.png"), 0.95);
    EXPECT_GT(fixture.Shows(*page.Button(1026), "Speed_H.png"), 0.95);
    EXPECT_GT(fixture.Shows(*page.Button(1027), "Speed.png"), 0.95);
}

TEST(DisplayPageTest, AFailedWriteIsIgnoredAndTheChangeIsHandedOverAllTheSame) {
    PageFixture fixture;
    fixture.Show();
    DisplaySettingsPage& page = fixture.page();
    // The settings file's place taken by a folder: nothing can be written there.
    std::filesystem::remove(fixture.settingsPath());
    std::filesystem::create_directory(fixture.settingsPath());

    fixture.Click(1014);
    EXPECT_TRUE(std::filesystem::is_directory(fixture.settingsPath()));
    ASSERT_EQ(fixture.handOvers.size(), 1u);
    EXPECT_EQ(fixture.handOvers.back().settings.showCpuTemp, 0);
    EXPECT_EQ(page.displaySettings().showCpuTemp, 0);
    EXPECT_GT(fixture.Shows(*page.Button(1014), "Open.png"), 0.95);
}

TEST(DisplayPageTest, AKnockRevealsTheWindowOnThePageItAsksFor) {
    PageFixture fixture;
    MainWindow& window = fixture.window();
    window.Start(false);
    ASSERT_TRUE(window.isHidden());

    window.WakeUp("display-settings");
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(fixture.page().isVisible());
    EXPECT_TRUE(window.Button(1013)->selected());
    EXPECT_TRUE(window.tray().iconVisible()) << "a wake-up leaves the icon";

    // A plain knock, or one asking for a page the window does not know, keeps the page shown.
    window.OnCommand(1004);
    window.OnCommand(1001);
    window.WakeUp("");
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.infoPage().isVisible());
    window.WakeUp("monitor");
    EXPECT_TRUE(window.infoPage().isVisible());
    window.WakeUp("display-settings");
    EXPECT_TRUE(fixture.page().isVisible());
    EXPECT_FALSE(window.Button(1004)->selected());
}

}  // namespace
}  // namespace tqv
