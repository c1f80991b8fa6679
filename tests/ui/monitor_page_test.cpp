// The monitor page: where its bars, labels and gauges stand, and the worker's frames reaching
// them through the real bridge from another thread: texts rounded, bars truncated, the newest
// frame only, one wake-up however many frames come while the user-interface thread is busy,
// and the unit reaching the gauges at once.
#include "ui/monitor_page.h"
#include "controls/skin_layout.h"
#include "ui/main_window.h"

#include <gtest/gtest.h>
#include <QtTest/QTest>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "controls/skin_file_table.h"
#include "monitor/monitor_service.h"
#include "sensors/sensor_hub.h"
#include "tests/controls/controls_test_support.h"
#include "tests/sdk/fixture_machine.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/ui_test_support.h"

namespace tqv {
namespace {

using test::PictureSize;
using test::ProcessPaints;
using test::ProcessUntil;

// A page on its own, without a readings source (so no worker) and without serial ports.
class MonitorPageTest : public ::testing::Test {
  protected:
    MonitorPageTest() {
        page_.InitMonitorPage(QStringLiteral(TQV_PORTABLE_DIR "/Resources/"));
        page_.SetTemperatureUnit(1);
        page_.show();
        (void)QTest::qWaitForWindowExposed(&page_);
    }

    // Hands `record` to the bridge on a thread of its own, as the worker does.
    void ShowFromWorker(const CycleRecord& record) {
        std::thread worker([&] { page_.bridge().ShowCycle(record); });
        worker.join();
    }

    test::TempDir dir_{"tqv-page"};
    test::ScopedEnv sysfs_{"TQV_SYSFS_ROOT", dir_ / "sys"};
    MonitorPage page_{nullptr};
};

// The window on the desktop fixture with two graphics cards, with its monitor service.
class MonitorPageSensorMenuTest : public testing::Test {
  protected:
    void SetUp() override {
        TQV_MOUNT_FIXTURE_OR_SKIP(machine_);
        ServiceSetup setup;
        setup.executableFolder = std::string(TQV_PORTABLE_DIR) + "/";
        setup.sdkFileName = kSdkFileName;
        setup.settingsPath = dir_ / "Setting.ini";
        setup.launchCommand = "/opt/tqv/bin/tarquelonvist";
        setup.followDeviceChanges = false;
        setup.timing = MonitorTiming{std::chrono::milliseconds(0), std::chrono::milliseconds(20),
                                     std::chrono::milliseconds(2000)};
        service_ = std::make_unique<MonitorService>(setup);
        service_->Start();
        WindowSetup windowSetup;
        windowSetup.executableFolder = setup.executableFolder;
        windowSetup.trayProbe = std::make_shared<test::FakeTrayProbe>(TrayHost::XEmbed);
        window_ = std::make_unique<MainWindow>(*service_, windowSetup);
        window_->Reveal(MainWindow::RevealedBy::WakeUp);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        gauge_ = window_->monitorPage().Gauge(layout::kMonitorGauges[1].id);
        ASSERT_NE(gauge_, nullptr);
        EXPECT_TRUE(ProcessUntil([&] { return gauge_->valueText() == "58"; }))
            << "the discrete card's edge by default, not " << gauge_->valueText().toStdString();
    }

    void TearDown() override {
        if (window_)
            window_->close();
        window_.reset();
        if (service_)
            service_->Stop();
    }

    // A menu's entries, " [x]" after the checked ones; separators left out.
    static QStringList Texts(const QMenu& menu) {
        QStringList texts;
        for (QAction* action : menu.actions()) {
            if (!action->isSeparator())
                texts << action->text() + (action->isChecked() ? " [x]" : "");
        }
        return texts;
    }

    // Chooses the integrated GPU's edge in `menu` and checks that it is written and shown.
    void ChooseTheIntegratedGpu(QMenu& menu) {
        QAction* integrated = nullptr;
        for (QAction* action : menu.actions()) {
            if (action->text().startsWith("amdgpu/0000:0a:00.0/edge"))
                integrated = action;
        }
        const QImage before = gauge_->grab().toImage();
        ASSERT_NE(integrated, nullptr);
        integrated->trigger();
        window_->monitorPage().sensorMenu()->close();

        EXPECT_NE(test::ReadFile(dir_ / "Setting.ini")
                      .find("[TARQUELONVIST SENSORS]\nGpuTemperature=amdgpu/0000:0a:00.0/edge\n"),
                  std::string::npos);
        EXPECT_TRUE(ProcessUntil([&] { return gauge_->valueText() == "48"; }))
            << gauge_->valueText().toStdString();
        ProcessPaints();
        EXPECT_NE(gauge_->grab().toImage(), before) << "the gauge's pixels show the new value";
    }

    const QStringList kGpuTemperatureMenu = {
        "Default [x]",
        "amdgpu/0000:03:00.0/edge  (Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]), the default",
        "amdgpu/0000:0a:00.0/edge  (Cezanne [Radeon Vega Series / Radeon Vega Mobile Series])"};

    test::FixtureMachine machine_{"amd-desktop-two-gpus"};
    test::TempDir dir_{"tqv-ui-choice"};
    test::ScopedEnv config_{"XDG_CONFIG_HOME", dir_ / "config"};
    std::unique_ptr<MonitorService> service_;
    std::unique_ptr<MainWindow> window_;
    ArcGauge* gauge_ = nullptr;
};

// A right click on the GPU's gauge offers that value's sensors, the one in use checked; choosing
// the integrated GPU's writes it to Setting.ini and the gauge shows its temperature from the next
// cycle on.
TEST_F(MonitorPageSensorMenuTest, RightClickOffersTheCandidatesAndTheChoiceIsWrittenAndShown) {
    MonitorPage& page = window_->monitorPage();
    const QPoint at = gauge_->geometry().center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, page.mapToGlobal(at));
    QApplication::sendEvent(&page, &click);
    QMenu* menu = page.sensorMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(ProcessUntil([&] { return menu->isVisible(); }));
    EXPECT_EQ(Texts(*menu), kGpuTemperatureMenu);
    ChooseTheIntegratedGpu(*menu);
}

// From the keyboard, with the focus on a button: the menu key and Shift+F10 open a menu of the
// ten values by name, each with its sensors as the right click offers them.
TEST_F(MonitorPageSensorMenuTest, TheMenuKeyAndShiftF10OfferEveryValuesSensors) {
    MonitorPage& page = window_->monitorPage();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    ASSERT_TRUE(window_->isAncestorOf(focused));
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
        SCOPED_TRACE(key);
        QTest::keyClick(focused, key, modifiers);
        QMenu* menu = page.sensorMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(ProcessUntil([&] { return menu->isVisible(); }));
        EXPECT_EQ(Texts(*menu), QStringList({"CPU temperature", "CPU clock", "CPU fan", "CPU power",
                                             "CPU load", "GPU temperature", "GPU clock", "GPU fan",
                                             "GPU power", "GPU load"}));
        QMenu* gpuTemperature = menu->actions().at(5)->menu();
        ASSERT_NE(gpuTemperature, nullptr);
        EXPECT_EQ(Texts(*gpuTemperature), kGpuTemperatureMenu);
        if (key == Qt::Key_Menu) {
            menu->close();
            ASSERT_TRUE(ProcessUntil([&] { return page.sensorMenu() == nullptr; }));
        } else {
            ChooseTheIntegratedGpu(*gpuTemperature);
        }
    }
}

TEST_F(MonitorPageTest, ControlsStandAtTheirPlaces) {
    EXPECT_EQ(page_.size(), QSize(layout::kPage.width, layout::kPage.height));
    const QSize bar = PictureSize("Slider.png");
    const QSize ring = PictureSize("Progress.png");
    ASSERT_FALSE(bar.isEmpty());
    ASSERT_FALSE(ring.isEmpty());

    const struct {
        int id;
        QPoint at;
        int maximum;
    } bars[] = {{1200, {25, 230}, 100},   {1201, {25, 275}, 5000}, {1202, {25, 320}, 5000},
                {1203, {25, 365}, 1000},  {1204, {425, 230}, 100}, {1205, {425, 275}, 5000},
                {1206, {425, 320}, 5000}, {1207, {425, 365}, 1000}};
    for (const auto& b : bars) {
        SCOPED_TRACE(b.id);
        ValueBar* control = page_.Bar(b.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->geometry(), QRect(b.at, bar));
        // The range: its maximum fills the bar, and so does anything above it.
        control->SetValue(b.maximum);
        EXPECT_EQ(control->fillWidth(), bar.width());
        control->SetValue(b.maximum + 1);
        EXPECT_EQ(control->lastValue(), b.maximum);
        EXPECT_EQ(control->fillWidth(), bar.width());
        control->SetValue(-1);
        EXPECT_EQ(control->lastValue(), b.maximum);
    }

    const struct {
        int id;
        QPoint at;
    } labels[] = {{1300, {200, 244}}, {1301, {200, 290}}, {1302, {200, 335}}, {1328, {200, 383}},
                  {1303, {600, 244}}, {1304, {600, 290}}, {1305, {600, 335}}, {1329, {600, 383}}};
    for (const auto& l : labels) {
        SCOPED_TRACE(l.id);
        TextLabel* control = page_.Label(l.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->geometry(), QRect(l.at, QSize(90, 25)));
        EXPECT_EQ(control->alignment(), TextLabel::kAlignRightCentre);
        EXPECT_TRUE(control->text().isEmpty()) << "blank until the first cycle";
    }

    ASSERT_NE(page_.Gauge(1320), nullptr);
    ASSERT_NE(page_.Gauge(1321), nullptr);
    EXPECT_EQ(page_.Gauge(1320)->geometry(), QRect(QPoint(70, 18), ring));
    EXPECT_EQ(page_.Gauge(1321)->geometry(), QRect(QPoint(470, 18), ring));
    EXPECT_TRUE(page_.Gauge(1320)->valueText().isEmpty()) << "only the ring until the first cycle";
    EXPECT_EQ(page_.Bar(1300), nullptr);
}

TEST_F(MonitorPageTest, TheWorkersRecordReachesTheControlsThroughTheBridge) {
    SensorReadings r;
    r.cpuLoadPct = 37.9f;
    r.cpuClockMhz = 3599.6f;
    r.cpuFanRpm = 1250.4f;
    r.cpuPowerW = 64.6f;
    r.cpuTempC = 45.7f;
    r.gpuLoadPct = 3.2f;
    r.gpuClockMhz = 1500.0f;
    r.gpuFanRpm = 799.5f;
    r.gpuPowerW = 20.0f;
    r.gpuTempC = 50.2f;
    ShowFromWorker({r, 1});
    ASSERT_TRUE(ProcessUntil([&] { return !page_.Label(1300)->text().isEmpty(); }));

    const struct {
        int bar;
        int label;
        std::int32_t value;
        const char* text;
    } expected[] = {{1200, 1300, 37, "37 %"},       {1201, 1301, 3599, "3600 MHz"},
                    {1202, 1302, 1250, "1250 RPM"}, {1203, 1328, 64, "65 W"},
                    {1204, 1303, 3, "3 %"},         {1205, 1304, 1500, "1500 MHz"},
                    {1206, 1305, 799, "800 RPM"},   {1207, 1329, 20, "20 W"}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.label);
        EXPECT_EQ(page_.Label(e.label)->text(), QString::fromLatin1(e.text));
        EXPECT_EQ(page_.Bar(e.bar)->lastValue(), e.value);
    }
    const int width = page_.Bar(1200)->width();
    EXPECT_EQ(page_.Bar(1200)->fillWidth(), BarFillWidth(width, 37, 0, 100));
    EXPECT_EQ(page_.Bar(1201)->fillWidth(), BarFillWidth(width, 3599, 0, 5000));
    EXPECT_EQ(page_.Gauge(1320)->valueText(), QStringLiteral("45"));
    EXPECT_EQ(page_.Gauge(1320)->caption(), QStringLiteral("CPU"));
    EXPECT_EQ(page_.Gauge(1321)->valueText(), QStringLiteral("50"));
    EXPECT_EQ(page_.Gauge(1321)->caption(), QStringLiteral("GPU"));
}

// What the page shows of an absent value and of one above its bar's range, in real pixels: the
// dash in the label over an empty bar, a gauge with its ring alone (as before the first frame),
// and a full bar for a 5400 MHz processor.
TEST_F(MonitorPageTest, AbsentValuesShowTheDashAndAnEmptyGaugeAndHighOnesAFullBar) {
    auto pixels = [&](QWidget* control) {
        ProcessPaints();
        return page_.grab(control->geometry()).toImage();
    };
    const QImage ringAlone = pixels(page_.Gauge(1321));
    const QImage emptyBar = pixels(page_.Bar(1206));
    const QImage blankLabel = pixels(page_.Label(1305));
    page_.Bar(1201)->SetValue(5000);
    const QImage fullBar = pixels(page_.Bar(1201));
    page_.Bar(1201)->SetValue(0);

    // First every value present, so that the absence has something to take away.
    SensorReadings r;
    r.cpuTempC = 45.0f;
    r.cpuClockMhz = 2000.0f;
    r.gpuTempC = 50.0f;
    r.gpuFanRpm = 1200.0f;
    ShowFromWorker({r, 1});
    ASSERT_TRUE(ProcessUntil([&] { return page_.Label(1305)->text() == "1200 RPM"; }));
    ASSERT_NE(pixels(page_.Gauge(1321)), ringAlone);

    r.cpuClockMhz = 5400.0f;
    r.gpuTempC = kAbsentReading;
    r.gpuFanRpm = kAbsentReading;
    ShowFromWorker({r, 1});
    ASSERT_TRUE(ProcessUntil([&] { return page_.Label(1305)->text() != "1200 RPM"; }));

    EXPECT_EQ(page_.Label(1305)->text(), QStringLiteral("\u2014"));
    EXPECT_EQ(page_.Bar(1206)->fillWidth(), 0);
    EXPECT_EQ(pixels(page_.Bar(1206)), emptyBar);
    EXPECT_NE(pixels(page_.Label(1305)), blankLabel) << "the dash is drawn";
    EXPECT_TRUE(page_.Gauge(1321)->isAbsent());
    EXPECT_TRUE(page_.Gauge(1321)->valueText().isEmpty());
    EXPECT_EQ(pixels(page_.Gauge(1321)), ringAlone);
    EXPECT_EQ(page_.Gauge(1320)->valueText(), QStringLiteral("45"));

    EXPECT_EQ(page_.Label(1301)->text(), QStringLiteral("5400 MHz"));
    EXPECT_EQ(page_.Bar(1201)->fillWidth(), page_.Bar(1201)->width());
    EXPECT_EQ(pixels(page_.Bar(1201)), fullBar);

    // The value coming back shows again.
    r.gpuTempC = 50.0f;
    ShowFromWorker({r, 1});
    ASSERT_TRUE(ProcessUntil([&] { return !page_.Gauge(1321)->isAbsent(); }));
    EXPECT_EQ(page_.Gauge(1321)->valueText(), QStringLiteral("50"));
}

TEST_F(MonitorPageTest, ABusyUserInterfaceGetsOneWakeUpAndTheNewestFrame) {
    const std::uint64_t before = page_.bridge().wakeUps();
    // The user-interface thread runs no events while the worker shows a hundred frames.
    std::thread worker([&] {
        SensorReadings r;
        for (int i = 1; i <= 100; ++i) {
            r.cpuLoadPct = static_cast<float>(i);
            page_.bridge().ShowCycle({r, 1});
        }
    });
    worker.join();
    EXPECT_EQ(page_.bridge().wakeUps() - before, 1u);
    ProcessPaints();
    EXPECT_EQ(page_.Label(1300)->text(), QStringLiteral("100 %"));

    // Once delivered, the next frame wakes again.
    SensorReadings r;
    r.cpuLoadPct = 5.0f;
    ShowFromWorker({r, 1});
    EXPECT_EQ(page_.bridge().wakeUps() - before, 2u);
    ASSERT_TRUE(ProcessUntil([&] { return page_.Label(1300)->text() == "5 %"; }));
}

TEST_F(MonitorPageTest, TheUnitReachesTheGaugesAtOnce) {
    page_.SetTemperatureUnit(0);
    EXPECT_TRUE(page_.Gauge(1320)->valueText().isEmpty()) << "no value before the first frame";

    SensorReadings r;
    r.cpuTempC = 45.0f;
    r.gpuTempC = 100.0f;
    ShowFromWorker({r, 1});  // computed before the change reached the core
    ASSERT_TRUE(ProcessUntil([&] { return !page_.Gauge(1320)->valueText().isEmpty(); }));
    EXPECT_EQ(page_.Gauge(1320)->valueText(), QStringLiteral("113"));
    EXPECT_EQ(page_.Gauge(1321)->valueText(), QStringLiteral("212"));

    page_.SetTemperatureUnit(1);
    EXPECT_EQ(page_.Gauge(1320)->valueText(), QStringLiteral("45"));
    EXPECT_EQ(page_.temperatureUnit(), 1);
}

// The real worker (with the scripted sensor library) beside a user-interface thread that keeps
// running its events and painting the shown page.
TEST(MonitorPageWorkerTest, TheRealWorkerFeedsTheShownPageWhileTheUserInterfaceRuns) {
    test::TempDir dir{"tqv-page-worker"};
    test::ScopedEnv sysfs{"TQV_SYSFS_ROOT", dir / "sys"};
    test::ScopedEnv scenario{"TQV_SCRIPTED_SDK_SCENARIO", dir / "scenario"};
    std::filesystem::create_directories(dir / "sys/class/tty");
    std::filesystem::copy_file(TQV_SCRIPTED_SDK, dir / "cpuidsdk.so");
    test::WriteFile(dir / "scenario",
                    "device 4 CPU\n"
                    "sensor 0xE000 37.9\n"
                    "sensor 0xF000 3599.6\n"
                    "sensor 0x5000 64.6\n"
                    "sensor 0x2000 45.5\n"
                    "device 32 GPU\n"
                    "sensor 0xE000 3\n"
                    "sensor 0x2000 50\n");
    ServiceSetup setup;
    setup.executableFolder = dir.path().string() + "/";
    setup.sdkFileName = "cpuidsdk.so";
    setup.settingsPath = dir / "Setting.ini";
    setup.followDeviceChanges = false;
    setup.timing.startDelay = std::chrono::milliseconds(0);
    setup.timing.cycleSleep = std::chrono::milliseconds(5);
    MonitorPage page(nullptr);
    page.InitMonitorPage(QStringLiteral(TQV_PORTABLE_DIR "/Resources/"));
    page.SetTemperatureUnit(1);
    page.show();
    (void)QTest::qWaitForWindowExposed(&page);
    MonitorService service(setup);
    service.SetView(&page.bridge());
    service.Start();
    ASSERT_TRUE(service.hub().IsBound());

    // Many cycles while the page keeps painting what arrives.
    ASSERT_TRUE(ProcessUntil([&] { return service.core()->CycleCount() >= 40; }));
    ProcessPaints();
    EXPECT_EQ(page.Label(1300)->text(), QStringLiteral("37 %"));
    EXPECT_EQ(page.Bar(1200)->lastValue(), 37);
    EXPECT_EQ(page.Label(1301)->text(), QStringLiteral("3600 MHz"));
    EXPECT_EQ(page.Bar(1201)->lastValue(), 3599);
    EXPECT_EQ(page.Label(1328)->text(), QStringLiteral("65 W"));
    EXPECT_EQ(page.Bar(1203)->lastValue(), 64);
    EXPECT_EQ(page.Label(1303)->text(), QStringLiteral("3 %"));
    EXPECT_EQ(page.Gauge(1320)->valueText(), QStringLiteral("45"));
    EXPECT_EQ(page.Gauge(1321)->valueText(), QStringLiteral("50"));
    // At most one wake-up per cycle.
    EXPECT_LE(page.bridge().wakeUps(), service.core()->CycleCount());

    // The stop sequence while records are still on their way.
    EXPECT_TRUE(service.Stop());
    ProcessPaints();
}

TEST(LatestCycleTest, TheReaderSeesWholeRecordsNewestLastWhileTheWriterNeverWaits) {
    LatestCycle latest;
    constexpr int kRecords = 20000;
    std::atomic<bool> done{false};
    // Every field of record i holds i, so a record put together from two writes shows.
    auto make = [](int i) {
        const auto v = static_cast<float>(i);
        return CycleRecord{{v, v, v, v, v, v, v, v, v, v}, static_cast<std::uint8_t>(i)};
    };
    std::thread writer([&] {
        for (int i = 1; i <= kRecords; ++i)
            latest.Publish(make(i));
        done.store(true);
    });
    int last = 0;
    int taken = 0;
    bool torn = false;
    bool backwards = false;
    for (;;) {
        const bool finished = done.load();
        CycleRecord record;
        while (latest.Take(record)) {
            ++taken;
            const int i = static_cast<int>(record.readings.cpuTempC);
            torn |= !(record == make(i));
            backwards |= i <= last;
            last = i;
        }
        if (finished)
            break;
    }
    writer.join();
    EXPECT_FALSE(torn);
    EXPECT_FALSE(backwards);
    EXPECT_EQ(last, kRecords) << "the last record is always delivered";
    EXPECT_GT(taken, 0);
    CycleRecord none;
    EXPECT_FALSE(latest.Take(none)) << "nothing new";
}

}  // namespace
}  // namespace tqv
