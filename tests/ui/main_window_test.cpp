// The main window on the offscreen screen (1920 x 1080): where every control stands, its shape,
// the page switch and the pressed look of the chosen page's button, Enter and Escape, the drag
// band, revealing and hiding with and without a tray, the ways to the stop, and that a hidden
// window paints nothing while the values go on arriving.
#include "ui/main_window.h"
#include "controls/skin_image.h"
#include "controls/skin_layout.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <thread>

#include "monitor/monitor_frame.h"
#include "sensors/sensor_hub.h"
#include "tests/controls/controls_test_support.h"
#include "tests/support/emulator_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/ui_test_support.h"
#include "ui/display_settings_page.h"
#include "ui/info_page.h"
#include "ui/monitor_page.h"
#include "ui/settings_notice.h"

namespace tqv {
namespace {

using test::Grab;
using test::OpaquePixels;
using test::PaintCounter;
using test::PictureSize;
using test::ProcessPaints;
using test::ProcessUntil;
using test::ShareShown;
using test::SkinPath;
using test::WindowFixture;

// The size every window test expects, taken from the skin layout's numbers for the main window
// rather than from any picture, so a window sized by its background picture would only pass while
// the two agree.
constexpr QSize kWindowSize(layout::kMainWindow.width, layout::kMainWindow.height);
constexpr QRect kPagePanel(layout::kPagePanel.x, layout::kPagePanel.y, layout::kPagePanel.width,
                           layout::kPagePanel.height);
// The top-left of a window centred on the 1920 x 1080 offscreen screen; integer division drops
// half a pixel, so a window 1051 x 601 would sit at (434, 239), not (434.5, 239.5).
constexpr QPoint kCentred((1920 - kWindowSize.width()) / 2, (1080 - kWindowSize.height()) / 2);

// Only the place's x and y are used: the tests pair this point with a picture's own size to get
// the rectangle a control should fill.
constexpr QPoint At(layout::Place place) {
    return QPoint(place.x, place.y);
}

// A skin picture by name, read from the path SkinPath gives; a missing file gives a null image.
QImage Picture(const QString& name) {
    return QImage(SkinPath(name));
}

// Counts the key presses that reach a widget.
class KeySpy : public QObject {
  public:
    // The filter is installed when the spy is built, so only presses after that are counted; the
    // spy does not own the widget.
    explicit KeySpy(QWidget& widget) { widget.installEventFilter(this); }
    // Each key click adds one, since only the press, not the release, is counted.
    int presses = 0;

  protected:
    // Returning false lets every event go on to the widget, so the spy counts without changing
    // what the widget sees.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }
};

TEST(MainWindowTest, ControlsStandWhereTheWindowPutsThem) {
    WindowFixture fixture;
    MainWindow& window = fixture.window();
    // Start(false) starts without showing; the next lines expect the window hidden with its tray
    // icon, unlike Start(true) later.
    window.Start(false);

    EXPECT_EQ(window.size(), kWindowSize);
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("TARQUELONVIST"));
    EXPECT_TRUE(window.isHidden()) << "the window starts hidden, with its tray icon";
    EXPECT_TRUE(window.tray().iconVisible());

    // Each visible button with the picture it is drawn from and its layout place; its geometry
    // must be that place with the picture's natural size, so a button stretched or moved by
    // anything else fails here.
    const struct {
        int id;
        const char* picture;
        QPoint position;
    } shown[] = {{1002, "Set.png", At(layout::kSetButton)},
                 {1001, "Min.png", At(layout::kMinButton)},
                 {1000, "Close.png", At(layout::kCloseButton)},
                 {1003, "HD_Mon.png", At(layout::kMonitorPageButton)},
                 {1004, "HD_Info.png", At(layout::kInfoPageButton)}};
    for (const auto& b : shown) {
        SCOPED_TRACE(b.id);
        ASSERT_NE(window.Button(b.id), nullptr);
        EXPECT_EQ(window.Button(b.id)->geometry(),
                  QRect(b.position, PictureSize(QString::fromLatin1(b.picture))));
        EXPECT_FALSE(window.Button(b.id)->isHidden());
    }
    // The buttons for 1013 and 1030 exist but stay hidden; their commands are reached through
    // OnCommand and the tray menu in later tests.
    for (int id : {1013, 1030}) {
        SCOPED_TRACE(id);
        ASSERT_NE(window.Button(id), nullptr);
        EXPECT_TRUE(window.Button(id)->isHidden());
    }
    // At start the monitor page is the chosen one, so only its button is selected.
    EXPECT_TRUE(window.Button(1003)->selected());
    EXPECT_FALSE(window.Button(1004)->selected());

    EXPECT_EQ(window.monitorPage().geometry(), kPagePanel);
    EXPECT_EQ(window.infoPage().geometry(), kPagePanel);
    // isVisibleTo is used because the window itself is still hidden, which would make isVisible
    // false for every child.
    EXPECT_TRUE(window.monitorPage().isVisibleTo(&window));
    EXPECT_FALSE(window.infoPage().isVisibleTo(&window));
}

TEST(MainWindowTest, ShapesAreTheFullyOpaquePixelsOfTheirBackgrounds) {
    WindowFixture fixture;
    MainWindow& window = fixture.window();

    // The window's mask must be exactly the fully opaque pixels of its background picture, so a
    // half-transparent edge pixel is cut away too.
    const QRegion expected = OpaquePixels(QImage(QStringLiteral(":/skin/333.png")));
    EXPECT_EQ(window.mask(), expected);
    // Two probes and an inequality: a corner outside, a middle point inside, and a mask that is
    // not simply the whole 1051 x 601 rectangle.
    EXPECT_FALSE(window.mask().contains(QPoint(0, 0))) << "rounded corners are cut away";
    EXPECT_TRUE(window.mask().contains(QPoint(524, 300)));
    EXPECT_NE(window.mask(), QRegion(0, 0, 1051, 601));

    // Each page is shaped the same way by its own background picture.
    EXPECT_EQ(window.monitorPage().mask(), OpaquePixels(QImage(QStringLiteral(":/skin/334.png"))));
    EXPECT_EQ(window.infoPage().mask(), OpaquePixels(QImage(QStringLiteral(":/skin/335.png"))));
}

TEST(MainWindowTest, PageButtonsSwitchThePageAndOnlyTheChosenOneLooksPressed) {
    WindowFixture fixture;
    MainWindow& window = fixture.window();
    // RevealAndWait shows the window and waits, so the grabs below see painted controls.
    fixture.RevealAndWait();

    const QImage monitorNormal = Picture("HD_Mon.png");
    const QImage monitorPressed = Picture("HD_Mon_P.png");
    const QImage infoNormal = Picture("HD_Info.png");
    const QImage infoPressed = Picture("HD_Info_P.png");
    const QImage infoPage =
        QImage(QStringLiteral(":/skin/335.png")).convertToFormat(QImage::Format_ARGB32);
    const QPoint monitorAt = At(layout::kMonitorPageButton);
    const QPoint infoAt = At(layout::kInfoPageButton);

    // The share of the pixels where the two page backgrounds differ that show `page`'s, in a
    // part of the panel where neither page has a control.
    const QImage monitorPage =
        QImage(QStringLiteral(":/skin/334.png")).convertToFormat(QImage::Format_ARGB32);
    // Samples every second pixel of a 50 x 220 patch of the page pictures, 25 x 110 = 2750 points;
    // points where the two backgrounds are within 4 of each other are skipped, and the rest are
    // checked in the grab shifted by (238, 96) into window coordinates. With 400 differing points
    // of which 390 match `page`, the share is 0.975; with fewer than 20 differing points it
    // returns -1.
    auto pageShare = [&](const QImage& grab, const QImage& page) {
        int differing = 0;
        int shown = 0;
        for (int y = 10; y < 230; y += 2) {
            for (int x = 665; x < 715; x += 2) {
                if (test::Near(infoPage.pixelColor(x, y), monitorPage.pixelColor(x, y), 4))
                    continue;
                ++differing;
                if (test::Near(test::At(grab, 238 + x, 96 + y), page.pixelColor(x, y)))
                    ++shown;
            }
        }
        return differing < 20 ? -1.0 : static_cast<double>(shown) / differing;
    };
    auto infoPageShare = [&](const QImage& grab) { return pageShare(grab, infoPage); };
    auto monitorPageShare = [&](const QImage& grab) { return pageShare(grab, monitorPage); };

    // Before any click: the monitor button pressed, the info button normal, and the panel showing
    // the monitor background.
    QImage grab = Grab(window);
    EXPECT_GT(ShareShown(grab, monitorAt, monitorPressed), 0.95);
    EXPECT_GT(ShareShown(grab, infoAt, infoNormal), 0.95);
    EXPECT_GT(monitorPageShare(grab), 0.95);
    EXPECT_LT(infoPageShare(grab), 0.05);

    // ProcessPaints after the click lets the switch repaint before the next grab; the visibility
    // and selection checks hold without it.
    QTest::mouseClick(window.Button(1004), Qt::LeftButton);
    ProcessPaints();
    EXPECT_TRUE(window.infoPage().isVisible());
    EXPECT_FALSE(window.monitorPage().isVisible());
    EXPECT_TRUE(window.Button(1004)->selected());
    EXPECT_FALSE(window.Button(1003)->selected());
    grab = Grab(window);
    EXPECT_GT(ShareShown(grab, infoAt, infoPressed), 0.95);
    EXPECT_GT(ShareShown(grab, monitorAt, monitorNormal), 0.95);
    EXPECT_GT(infoPageShare(grab), 0.95);
    EXPECT_LT(monitorPageShare(grab), 0.05);

    // Clicking back restores the start state, so the switch works both ways and not only once.
    QTest::mouseClick(window.Button(1003), Qt::LeftButton);
    ProcessPaints();
    EXPECT_TRUE(window.monitorPage().isVisible());
    EXPECT_FALSE(window.infoPage().isVisible());
    grab = Grab(window);
    EXPECT_GT(ShareShown(grab, monitorAt, monitorPressed), 0.95);
    EXPECT_GT(monitorPageShare(grab), 0.95);

    // The display settings page's command (its button stays hidden) shows that page and
    // clears both visible page buttons.
    window.OnCommand(1013);
    ProcessPaints();
    EXPECT_TRUE(window.displayPage().isVisible());
    EXPECT_FALSE(window.monitorPage().isVisible());
    EXPECT_FALSE(window.infoPage().isVisible());
    grab = Grab(window);
    // With the display page chosen neither visible page button may look pressed.
    EXPECT_GT(ShareShown(grab, monitorAt, monitorNormal), 0.95);
    EXPECT_GT(ShareShown(grab, infoAt, infoNormal), 0.95);
}

// Of the pixels where two copies of a picture (opaque in both) differ, the share the grab shows
// as `want` has them.
double ShareOfTheDifference(const QImage& grab, QPoint topLeft, const QImage& want,
                            const QImage& other) {
    // Both pictures are converted to ARGB32 so pixelColor gives alpha and colour the same way
    // whatever format the files have.
    const QImage a = want.convertToFormat(QImage::Format_ARGB32);
    const QImage b = other.convertToFormat(QImage::Format_ARGB32);
    int differing = 0;
    int shown = 0;
    // The loop runs over `want`'s size and reads `other` at the same coordinates.
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor ca = a.pixelColor(x, y);
            const QColor cb = b.pixelColor(x, y);
            // Pixels not fully opaque in either copy, or within 24 of each other, are skipped, so
            // only places where the two languages really differ count.
            if (ca.alpha() != 255 || cb.alpha() != 255 || test::Near(ca, cb, 24))
                continue;
            ++differing;
            // Example: if 500 pixels differ and 480 of them show `want`'s colour in the grab, the
            // share is 0.96; under 20 differing pixels gives -1.
            if (test::Near(test::At(grab, topLeft.x() + x, topLeft.y() + y), ca))
                ++shown;
        }
    }
    return differing < 20 ? -1.0 : static_cast<double>(shown) / differing;
}

TEST(MainWindowTest, PicturesWithWordsComeInTheSkinLanguageAndTheRestInEnglish) {
    struct EnglishAfter {
        // Sets the skin language back to English when the test body ends, even when a fatal
        // assertion leaves it early, so later tests in the process start in English.
        ~EnglishAfter() { SetSkinLanguage(QString()); }
    } englishAfter;
    const QPoint page = kPagePanel.topLeft();
    // Two passes: the empty name for English and "zh_CN"; a new fixture in each pass builds the
    // window after the language is set.
    for (const QString& language : {QString(), QStringLiteral("zh_CN")}) {
        SCOPED_TRACE(language.toStdString());
        SetSkinLanguage(language);
        WindowFixture fixture;
        MainWindow& window = fixture.window();
        fixture.RevealAndWait();

        const bool chinese = !language.isEmpty();
        // Checks one picture both ways: in the chosen language the grab must show its copy at
        // every differing pixel, against the other language's copy. The ASSERT inside leaves only
        // this lambda, not the test.
        const auto shows = [&](const QImage& grab, QPoint at, const QString& english,
                               const QString& translated) {
            const QImage e(english);
            const QImage t(translated);
            ASSERT_FALSE(e.isNull() || t.isNull()) << translated.toStdString();
            EXPECT_GT(ShareOfTheDifference(grab, at, chinese ? t : e, chinese ? e : t), 0.9)
                << translated.toStdString();
        };
        QImage grab = Grab(window);
        shows(grab, At(layout::kMonitorPageButton), SkinPath("HD_Mon_P.png"),
              SkinPath("zh_CN/HD_Mon_P.png"));
        // The window background sits at the window's origin, the monitor page background at the
        // panel's top-left.
        shows(grab, QPoint(0, 0), ":/skin/333.png", ":/skin/zh_CN/333.png");
        shows(grab, page, ":/skin/334.png", ":/skin/zh_CN/334.png");
        // A picture without words has no copy: the English one, in every language.
        EXPECT_FALSE(QFile::exists(SkinPath("zh_CN/Set.png")));
        EXPECT_GT(ShareShown(grab, At(layout::kSetButton), Picture("Set.png")), 0.95);

        // The display settings page's background is checked after switching to it the same way as
        // the others.
        window.OnCommand(1013);
        ProcessPaints();
        grab = Grab(window);
        shows(grab, page, ":/skin/338.png", ":/skin/zh_CN/338.png");
    }
}

TEST(MainWindowTest, EnterAndEscapeAreSwallowedOtherKeysPass) {
    WindowFixture fixture;
    MainWindow& window = fixture.window();
    fixture.RevealAndWait();
    // Both a stop request and a hidden window would count as a failure: Escape must neither quit
    // nor hide.
    QSignalSpy stops(&window, &MainWindow::stopRequested);
    KeySpy onWindow(window);
    KeySpy onButton(*window.Button(1003));
    KeySpy onPage(window.monitorPage());

    // Each of the three keys is sent to the window, a button and a page, nine presses in all.
    for (QWidget* target :
         {static_cast<QWidget*>(&window), static_cast<QWidget*>(window.Button(1003)),
          static_cast<QWidget*>(&window.monitorPage())}) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(target, key);
    }
    // Qt runs the filter installed last first, so a zero total means the keys are stopped before
    // any filter on these three widgets sees them.
    EXPECT_EQ(onWindow.presses + onButton.presses + onPage.presses, 0);
    EXPECT_EQ(stops.count(), 0);
    EXPECT_TRUE(window.isVisible());

    // An ordinary key reaches the button, so the swallowing is limited to Enter, Return and
    // Escape.
    QTest::keyClick(window.Button(1003), Qt::Key_A);
    EXPECT_EQ(onButton.presses, 1);
}

TEST(MainWindowTest, TheTopBandDragsTheWindowAndReleasingItEndsTheDrag) {
    WindowFixture fixture;
    MainWindow& window = fixture.window();
    fixture.RevealAndWait();
    // Every drag check below is measured from the centred position the reveal gives.
    ASSERT_EQ(window.pos(), kCentred);

    // The offscreen platform refuses the system's move: the window follows the pointer itself.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(500, 35));
    QTest::mouseMove(&window, QPoint(530, 45));
    ProcessPaints();
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(530, 45));
    EXPECT_EQ(window.pos(), kCentred + QPoint(30, 10));

    const QPoint before = window.pos();
    // The same drag one row lower starts outside the band, so the window must not move; 35 is the
    // band's last row.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(500, 36));
    QTest::mouseMove(&window, QPoint(540, 80));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(540, 80));
    EXPECT_EQ(window.pos(), before) << "y = 36 is below the band";

    // Every reveal centres the window again.
    window.Reveal(MainWindow::RevealedBy::WakeUp);
    EXPECT_EQ(window.pos(), kCentred);
}

TEST(MainWindowTest, AnXEmbedTrayRevealsOnADoubleClickAndMinHidesIntoIt) {
    WindowFixture fixture;
    MainWindow& window = fixture.window();
    window.Start(false);
    ASSERT_TRUE(window.tray().available());
    EXPECT_EQ(window.tray().host(), TrayHost::XEmbed);

    // Trigger, Context and MiddleClick all reach the XEmbed tray handler; none of them may reveal
    // the window.
    window.tray().OnActivated(QSystemTrayIcon::Trigger);
    window.tray().OnActivated(QSystemTrayIcon::Context);
    window.tray().OnActivated(QSystemTrayIcon::MiddleClick);
    EXPECT_TRUE(window.isHidden()) << "a single click does nothing";

    // A double click reveals, centred, and the icon is taken away because the icon itself revealed
    // the window.
    window.tray().OnActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.geometry(), QRect(kCentred, kWindowSize));
    EXPECT_FALSE(window.tray().iconWanted()) << "revealed by the icon: the icon goes";
    EXPECT_FALSE(window.tray().iconVisible());

    // The move to (100, 100) shows that the next reveal from the icon centres again rather than
    // restoring where the window was.
    window.move(100, 100);
    QTest::mouseClick(window.Button(1001), Qt::LeftButton);
    EXPECT_TRUE(window.isHidden());
    EXPECT_TRUE(window.tray().iconVisible());

    window.tray().OnActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(window.pos(), kCentred);

    // A wake-up reveals the window and leaves the icon in place.
    QTest::mouseClick(window.Button(1001), Qt::LeftButton);
    window.Reveal(MainWindow::RevealedBy::WakeUp);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.pos(), kCentred);
    EXPECT_TRUE(window.tray().iconVisible());
}

TEST(MainWindowTest, AStatusNotifierHostRevealsOnItsOneActivation) {
    WindowFixture::Options options;
    options.tray = TrayHost::StatusNotifier;
    WindowFixture fixture(options);
    MainWindow& window = fixture.window();
    window.Start(false);
    ASSERT_EQ(window.tray().host(), TrayHost::StatusNotifier);
    EXPECT_TRUE(window.isHidden());

    // A status notifier host sends a single Trigger, so one activation is enough to reveal.
    window.tray().OnActivated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.pos(), kCentred);
    EXPECT_FALSE(window.tray().iconVisible());
    // Only an X11 tray's icon gets the docking checks: the state stays Unchecked and the fake tray
    // saw no looks.
    EXPECT_EQ(window.tray().dock(), TrayIcon::Dock::Unchecked);
    EXPECT_EQ(fixture.tray().dockLooks, 0) << "only an X11 tray's icon is looked after";
}

TEST(MainWindowTest, ShowRevealsAtStartAndKeepsTheIcon) {
    WindowFixture fixture;
    MainWindow& window = fixture.window();
    // Start(true) shows the window at once, centred, and the icon stays.
    window.Start(true);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.geometry(), QRect(kCentred, kWindowSize));
    EXPECT_TRUE(window.tray().iconVisible());
}

TEST(MainWindowTest, WithoutATrayTheWindowShowsAfterTheWaitAndMinMinimises) {
    WindowFixture::Options options;
    options.tray = TrayHost::None;
    // A 300 ms tray wait; the test expects the window to show no sooner, and the fake tray's looks
    // counted while it waits.
    options.trayTiming = {std::chrono::milliseconds(300), std::chrono::milliseconds(20),
                          std::chrono::milliseconds(50)};
    WindowFixture fixture(options);
    MainWindow& window = fixture.window();
    const auto started = std::chrono::steady_clock::now();
    window.Start(false);
    EXPECT_FALSE(window.tray().available());
    EXPECT_TRUE(window.isHidden());

    // ProcessUntil runs the event loop until the window shows; the elapsed time must reach the
    // whole wait.
    ASSERT_TRUE(ProcessUntil([&] { return window.isVisible(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    EXPECT_GT(fixture.tray().looks, 3) << "it looked again while it waited";
    EXPECT_EQ(window.pos(), kCentred);

    // Without a tray Min minimises, leaving the window on the taskbar instead of hiding it where
    // nothing could bring it back.
    QTest::mouseClick(window.Button(1001), Qt::LeftButton);
    EXPECT_FALSE(window.isHidden()) << "hidden without a tray, the window could not come back";
    EXPECT_TRUE(window.windowState() & Qt::WindowMinimized);

    // A tray that comes later gets the icon; from then on Min hides into it.
    window.tray().OnActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    fixture.tray().host = TrayHost::XEmbed;
    ASSERT_TRUE(ProcessUntil([&] { return window.tray().available(); }));
    QTest::mouseClick(window.Button(1001), Qt::LeftButton);
    EXPECT_TRUE(window.isHidden());
    EXPECT_TRUE(window.tray().iconVisible());
}

TEST(MainWindowTest, ATrayThatComesLateGetsTheIconAndTheWindowStaysHidden) {
    WindowFixture::Options options;
    options.tray = TrayHost::None;
    // A 30 s wait keeps the window hidden for the whole test, so a visible window could only come
    // from some other path.
    options.trayTiming = {std::chrono::seconds(30), std::chrono::milliseconds(20),
                          std::chrono::milliseconds(50)};
    WindowFixture fixture(options);
    MainWindow& window = fixture.window();
    window.Start(false);
    // The result is not asserted: the test only needs the fake tray looked at a few times while
    // absent.
    ProcessUntil([&] { return fixture.tray().looks >= 3; });
    EXPECT_FALSE(window.tray().available());

    // The tray appears: the icon goes into it and the window stays hidden, since the icon can now
    // bring it back.
    fixture.tray().host = TrayHost::XEmbed;
    ASSERT_TRUE(ProcessUntil([&] { return window.tray().available(); }));
    EXPECT_TRUE(window.tray().iconVisible());
    EXPECT_TRUE(window.isHidden());

    // The tray goes (a panel restarting) and comes back: the icon with it.
    fixture.tray().host = TrayHost::None;
    ASSERT_TRUE(ProcessUntil([&] { return !window.tray().available(); }));
    fixture.tray().host = TrayHost::XEmbed;
    ASSERT_TRUE(ProcessUntil([&] { return window.tray().available(); }));
    EXPECT_TRUE(window.isHidden());
}

// An X11 tray that takes the icon in at once, on a request made again, or never: how often the
// icon asks, and whether the window stays hidden or shows because the icon never appeared.
TEST(MainWindowTest, AnIconTheX11TrayDidNotTakeInAsksAgainAndThenTheWindowShows) {
    struct Case {
        const char* name;
        // The look at which the fake tray starts reporting the icon in, counting looks from 1.
        int embeddedFromLook;  // 0: never
        int retries;
        TrayIcon::Dock dock;
    };
    // Three looks per request (30 ms at 10 ms each), two requests more at most.
    const Case cases[] = {
        {"taken in at the first look", 1, 0, TrayIcon::Dock::Embedded},
        {"taken in at the last look of the first request", 3, 0, TrayIcon::Dock::Embedded},
        {"taken in on the second request", 4, 1, TrayIcon::Dock::Embedded},
        {"taken in on the third request", 9, 2, TrayIcon::Dock::Embedded},
        {"never taken in", 0, 2, TrayIcon::Dock::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowFixture::Options options;
        // The fourth, fifth and sixth values are the 10 ms between looks, the 30 ms per request
        // and the two retries named above; the 30 s wait keeps the window hidden unless docking
        // fails.
        options.trayTiming = {std::chrono::seconds(30),      std::chrono::milliseconds(20),
                              std::chrono::hours(1),         std::chrono::milliseconds(10),
                              std::chrono::milliseconds(30), 2};
        WindowFixture fixture(options);
        fixture.tray().embeddedFromLook = c.embeddedFromLook;
        MainWindow& window = fixture.window();
        window.Start(false);
        EXPECT_EQ(window.tray().dock(), TrayIcon::Dock::Checking);
        // available() is true while the icon is being checked, so the window does not show before
        // the outcome is known.
        EXPECT_TRUE(window.tray().available()) << "the icon counts as in while it is looked at";

        ASSERT_TRUE(ProcessUntil([&] { return window.tray().dock() == c.dock; }));
        EXPECT_EQ(window.tray().dockRetries(), c.retries);
        const int looks = fixture.tray().dockLooks;
        // 100 ms is ten look intervals; the count must not grow once the dock state has settled.
        QTest::qWait(100);
        EXPECT_EQ(fixture.tray().dockLooks, looks) << "no more looks once settled";
        if (c.dock == TrayIcon::Dock::Embedded) {
            EXPECT_TRUE(window.isHidden());
            EXPECT_TRUE(window.tray().iconVisible());
            continue;
        }
        // No icon: the window shows, and Min minimises it as it does without a tray.
        EXPECT_EQ(looks, 9);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.pos(), kCentred);
        EXPECT_FALSE(window.tray().available());
        QTest::mouseClick(window.Button(1001), Qt::LeftButton);
        EXPECT_FALSE(window.isHidden());
        EXPECT_TRUE(window.windowState() & Qt::WindowMinimized);
    }
}

// The window's own drag (where the system's move is refused) stops where the band would leave
// the screen: its whole height and a grip of its width stay on it.
TEST(MainWindowTest, ADragPastTheScreensEdgeKeepsTheBandOnIt) {
    WindowFixture fixture;
    MainWindow& window = fixture.window();
    fixture.RevealAndWait();
    // The press at y = 10 is inside the band; moving 3000 px down and right must stop with a 120
    // px grip of the width and the band's whole height left on the screen.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(500, 10));
    QTest::mouseMove(&window, QPoint(500 + 3000, 10 + 3000));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(500 + 3000, 10 + 3000));
    // x = 1920 - 120 and y = 1080 - kDragBand: the window's left 120 px and the band stay visible.
    EXPECT_EQ(window.pos(), QPoint(1920 - 120, 1080 - MainWindow::kDragBand));

    // This drag starts from the clamped position; moving 6000 px up and left keeps the window's
    // right 120 px on the screen and the band's top at y = 0.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(500, 10));
    QTest::mouseMove(&window, QPoint(500 - 6000, 10 - 6000));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(500 - 6000, 10 - 6000));
    EXPECT_EQ(window.pos(), QPoint(120 - MainWindow::kWidth, 0));
}

// A tray that restarts between two looks (the same kind, a new owner) has forgotten the icon:
// the icon is shown to it afresh and looked after as at the first time, even after the tray
// before it never took it in.
TEST(MainWindowTest, ATrayThatRestartsBetweenTwoLooksGetsTheIconAfresh) {
    WindowFixture::Options options;
    // Requests of 20 ms at 10 ms a look give two looks each, with one request more at most; the 20
    // ms third value differs from the hour used in other cases.
    options.trayTiming = {std::chrono::seconds(30),      std::chrono::milliseconds(20),
                          std::chrono::milliseconds(20), std::chrono::milliseconds(10),
                          std::chrono::milliseconds(20), 1};
    WindowFixture fixture(options);
    MainWindow& window = fixture.window();
    window.Start(false);
    ASSERT_TRUE(ProcessUntil([&] { return window.tray().dock() == TrayIcon::Dock::Embedded; }));

    // A new owner name is a restarted tray of the same kind: the looks must start again and end
    // with the icon embedded, the window still hidden.
    for (const char* owner : {"tray 2", "tray 3", "tray 4"}) {
        SCOPED_TRACE(owner);
        const int before = fixture.tray().dockLooks;
        fixture.tray().owner = owner;
        ASSERT_TRUE(ProcessUntil([&] { return fixture.tray().dockLooks > before; }));
        ASSERT_TRUE(ProcessUntil([&] { return window.tray().dock() == TrayIcon::Dock::Embedded; }));
        EXPECT_TRUE(window.tray().iconVisible());
        EXPECT_TRUE(window.isHidden());
    }

    // One that never took the icon in, followed by one that does.
    fixture.tray().embeddedFromLook = 0;
    fixture.tray().owner = "tray 5";
    ASSERT_TRUE(ProcessUntil([&] { return window.tray().dock() == TrayIcon::Dock::Failed; }));
    ASSERT_TRUE(window.isVisible());
    QTest::mouseClick(window.Button(1001), Qt::LeftButton);  // minimised: no tray to hide in
    // The sixth tray takes the icon in on the very next look, so a Failed state can still become
    // Embedded after a restart.
    fixture.tray().embeddedFromLook = fixture.tray().dockLooks + 1;
    fixture.tray().owner = "tray 6";
    ASSERT_TRUE(ProcessUntil([&] { return window.tray().dock() == TrayIcon::Dock::Embedded; }));
    EXPECT_TRUE(window.tray().available());
}

// A change that cannot be written: the window shows a notice below the page panel and the tray
// icon's tip names the file and the reason; the next change that is written takes both away.
TEST(MainWindowTest, AChangeThatCannotBeSavedIsNoticedInTheWindowAndTheTip) {
    WindowFixture fixture;
    MainWindow& window = fixture.window();
    // Start(false) creates the tray icon whose tooltip is checked below; RevealAndWait then shows
    // the window for the notice check.
    window.Start(false);
    fixture.RevealAndWait();
    ASSERT_TRUE(window.tray().systemTrayIcon());
    EXPECT_FALSE(window.notice().visible());

    const std::string path = fixture.settingsPath();
    // A read-only settings file makes the next write fail; the change stays in memory, as the
    // check on temperatureUnit shows.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    window.service().SetTemperatureUnit(0);
    // The expected text names the file's path and the 0444 mode; the tooltip is the window title,
    // a newline, and the same text.
    const QString expected = QStringLiteral("Changes not saved to %1: read-only file (mode 0444)")
                                 .arg(QString::fromStdString(path));
    EXPECT_TRUE(window.notice().visible());
    EXPECT_EQ(window.notice().text(), expected);
    EXPECT_EQ(window.tray().systemTrayIcon()->toolTip(),
              QStringLiteral("TARQUELONVIST\n") + expected);
    EXPECT_EQ(window.settings().temperatureUnit, 0);

    // The display settings page's own writes count the same.
    ::chmod(path.c_str(), 0644);
    window.displayPage().OnCommand(1029);
    EXPECT_FALSE(window.notice().visible());
    EXPECT_EQ(window.tray().systemTrayIcon()->toolTip(), QStringLiteral("TARQUELONVIST"));
    ::chmod(path.c_str(), 0444);
    window.displayPage().OnCommand(1029);
    EXPECT_TRUE(window.notice().visible());

    // The notice in the window, in the skin's font, below the page panel.
    ProcessPaints();
    const QImage shot = Grab(window);
    const QRect box = SettingsNotice::kBox;
    int lit = 0;
    // Counts amber pixels, red above 160 and blue below 140, in the box's first 300 columns; more
    // than 50 shows the text was drawn there.
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x < box.left() + 300; ++x)
            lit += qRed(shot.pixel(x, y)) > 160 && qBlue(shot.pixel(x, y)) < 140;
    }
    EXPECT_GT(lit, 50) << "the notice's amber text is drawn";

    ::chmod(path.c_str(), 0644);
    window.service().SetTemperatureUnit(1);
    EXPECT_FALSE(window.notice().visible());
}

TEST(MainWindowTest, AnIconTheX11TrayTakesInLateIsFoundByTheSlowLook) {
    WindowFixture::Options options;
    // A 50 ms third value here, against an hour in the other X11 cases, lets looks go on after
    // Failed and find an icon taken in late.
    options.trayTiming = {std::chrono::seconds(30),      std::chrono::milliseconds(20),
                          std::chrono::milliseconds(50), std::chrono::milliseconds(10),
                          std::chrono::milliseconds(20), 1};
    WindowFixture fixture(options);
    // The tray never takes the icon in at first, so docking fails and the window shows.
    fixture.tray().embeddedFromLook = 0;
    MainWindow& window = fixture.window();
    window.Start(false);
    ASSERT_TRUE(ProcessUntil([&] { return window.isVisible(); }));
    EXPECT_EQ(window.tray().dock(), TrayIcon::Dock::Failed);

    // Makes the next look succeed; the later looks must find it and make the tray available again.
    fixture.tray().embeddedFromLook = fixture.tray().dockLooks + 1;
    ASSERT_TRUE(ProcessUntil([&] { return window.tray().available(); }));
    EXPECT_EQ(window.tray().dock(), TrayIcon::Dock::Embedded);
    QTest::mouseClick(window.Button(1001), Qt::LeftButton);
    EXPECT_TRUE(window.isHidden()) << "with the icon in, Min hides into the tray again";
}

TEST(MainWindowTest, MinIntoAnX11TrayThatDoesNotTakeTheIconBringsTheWindowBack) {
    WindowFixture::Options options;
    // The third value is an hour, so after a Failed state no further look comes during the test.
    options.trayTiming = {std::chrono::seconds(30),      std::chrono::milliseconds(20),
                          std::chrono::hours(1),         std::chrono::milliseconds(10),
                          std::chrono::milliseconds(20), 1};
    WindowFixture fixture(options);
    MainWindow& window = fixture.window();
    window.Start(false);
    ASSERT_TRUE(ProcessUntil([&] { return window.tray().dock() == TrayIcon::Dock::Embedded; }));

    // The icon reveals the window and goes; Min shows it again, as a new window the tray has to
    // take in, and this time the tray takes none.
    window.tray().OnActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(window.tray().dock(), TrayIcon::Dock::Unchecked);
    fixture.tray().embeddedFromLook = 0;
    // Min shows the icon again, which the X11 tray must take in anew: the window hides while
    // checking and comes back once all requests fail.
    QTest::mouseClick(window.Button(1001), Qt::LeftButton);
    EXPECT_TRUE(window.isHidden());
    EXPECT_EQ(window.tray().dock(), TrayIcon::Dock::Checking);
    ASSERT_TRUE(ProcessUntil([&] { return window.isVisible(); }))
        << "hidden into a tray without its icon, the window could not come back";
    EXPECT_EQ(window.tray().dock(), TrayIcon::Dock::Failed);
    // One retry, as the sixth value of the timing allows.
    EXPECT_EQ(window.tray().dockRetries(), 1);
}

TEST(MainWindowTest, TheIconMenuShowsOpensTheDisplaySettingsAndQuits) {
    WindowFixture fixture;
    MainWindow& window = fixture.window();
    window.Start(false);
    QSignalSpy stops(&window, &MainWindow::stopRequested);
    QMenu* menu = window.tray().menu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    // Separators are skipped; the indexes used below assume Show and Display settings are the
    // first two actions and Quit the last.
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    EXPECT_EQ(texts, (QStringList{"Show", "Display settings", "Quit"}));
    EXPECT_EQ(window.tray().systemTrayIcon()->toolTip(), QStringLiteral("TARQUELONVIST"));
    EXPECT_EQ(window.tray().systemTrayIcon()->contextMenu(), menu);

    // Show reveals; then the info page is chosen and Min hides, so Display settings must both
    // reveal and switch.
    menu->actions().at(0)->trigger();
    EXPECT_TRUE(window.isVisible());
    window.OnCommand(1004);
    window.OnCommand(1001);
    ASSERT_TRUE(window.isHidden());
    // Display settings from the tray reveals centred, shows that page and marks its hidden button
    // as selected, clearing both visible page buttons.
    menu->actions().at(1)->trigger();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.pos(), kCentred);
    EXPECT_TRUE(window.displayPage().isVisible());
    EXPECT_FALSE(window.infoPage().isVisible());
    EXPECT_TRUE(window.Button(1013)->selected());
    EXPECT_FALSE(window.Button(1003)->selected());
    EXPECT_FALSE(window.Button(1004)->selected());
    EXPECT_TRUE(window.Button(1013)->isHidden());
    // Shown already: the page comes up again after another page was chosen.
    window.OnCommand(1003);
    menu->actions().at(1)->trigger();
    EXPECT_TRUE(window.displayPage().isVisible());

    EXPECT_EQ(stops.count(), 0);
    // Only Quit requests the stop, once.
    menu->actions().back()->trigger();
    EXPECT_EQ(stops.count(), 1);
}

TEST(MainWindowTest, CloseAndTheWindowsOwnCloseRequestTheStop) {
    {
        WindowFixture fixture;
        fixture.RevealAndWait();
        QSignalSpy stops(&fixture.window(), &MainWindow::stopRequested);
        // The Close button requests the stop once and hides the window.
        QTest::mouseClick(fixture.window().Button(1000), Qt::LeftButton);
        EXPECT_EQ(stops.count(), 1);
        EXPECT_FALSE(fixture.window().isVisible());
    }
    {
        // Alt+F4: the window manager asks the window to close.
        WindowFixture fixture;
        fixture.RevealAndWait();
        QSignalSpy stops(&fixture.window(), &MainWindow::stopRequested);
        // close() goes through the window's close handling and must request the stop as well,
        // exactly once.
        fixture.window().close();
        EXPECT_EQ(stops.count(), 1);
    }
}

TEST(MainWindowTest, TheRebuildCommandFindsADisplayThatCameLaterWithoutHoldingTheWindow) {
    // The serial port path is a link in a temporary folder; nothing serves it at start, so no
    // display is present.
    test::TempDir dir{"tqv-rebuild"};
    const std::string link = dir / "display";
    WindowFixture::Options options;
    options.ports = {link};
    WindowFixture fixture(options);
    MainWindow& window = fixture.window();
    EXPECT_FALSE(fixture.service().SerialPresent()) << "nothing answered at start";

    test::EmulatorProcess emulator;
    // The emulator serves a display on the link only after the window was built, so only the
    // rebuild command can find it.
    ASSERT_TRUE(emulator.Start(TQV_DISPLAY_EMULATOR, {"--link", link}));
    // OnCommand(1030) returns before the probing ends; the event loop keeps running while
    // ProcessUntil waits for the display.
    window.OnCommand(1030);  // returns at once; the probing runs elsewhere
    ASSERT_TRUE(ProcessUntil([&] { return fixture.service().SerialPresent(); }));
    // The emulator must log a handshake within 5 s, proving the probe really spoke to it.
    EXPECT_TRUE(emulator.WaitForLine(
        [](const std::string& line) { return line.find("cmd=handshake") != std::string::npos; },
        std::chrono::seconds(5)));
    // Stop must succeed with the display found.
    EXPECT_TRUE(fixture.service().Stop());
}

TEST(MainWindowTest, AHiddenWindowPaintsNothingAndShowsTheNewestValuesWhenRevealed) {
    WindowFixture fixture;
    MainWindow& window = fixture.window();
    window.Start(false);
    fixture.RevealAndWait();
    MonitorPage& page = window.monitorPage();

    // Index 0 counts the window, 1 the page, 2 to 9 the bars 1200 to 1207, then the eight labels
    // and the two gauges.
    std::vector<std::unique_ptr<PaintCounter>> counters;
    counters.push_back(std::make_unique<PaintCounter>(window));
    counters.push_back(std::make_unique<PaintCounter>(page));
    for (int id = 1200; id <= 1207; ++id)
        counters.push_back(std::make_unique<PaintCounter>(*page.Bar(id)));
    for (int id : {1300, 1301, 1302, 1328, 1303, 1304, 1305, 1329})
        counters.push_back(std::make_unique<PaintCounter>(*page.Label(id)));
    for (int id : {1320, 1321})
        counters.push_back(std::make_unique<PaintCounter>(*page.Gauge(id)));
    // Sums every counter but the window's, from the page down to each control.
    auto pagePaints = [&] {
        int total = 0;
        for (std::size_t i = 1; i < counters.size(); ++i)
            total += counters[i]->count();
        return total;
    };
    SensorReadings readings;
    // Load 23 sets the clock to 2300 MHz and the temperature to 23. ShowCycle runs on its own
    // thread, joined before the paints are processed, so the values arrive from outside the
    // user-interface thread.
    auto cycle = [&](float load) {
        readings.cpuLoadPct = load;
        readings.cpuClockMhz = 100.0f * load;
        readings.cpuTempC = load;
        std::thread worker([&] { page.bridge().ShowCycle({readings, 1}); });
        worker.join();
        ProcessPaints();
    };

    cycle(11.0f);
    ASSERT_EQ(page.Label(1300)->text(), QStringLiteral("11 %"));

    // Hidden in the tray: the cycles go on, nothing paints, the user-interface thread is not
    // even woken, and the controls keep what they showed.
    window.OnCommand(1001);
    ASSERT_TRUE(window.isHidden());
    ProcessPaints();
    for (auto& c : counters)
        c->Reset();
    const std::uint64_t wakeUps = page.bridge().wakeUps();
    for (float load : {21.0f, 22.0f, 23.0f})
        cycle(load);
    // Three cycles while hidden: no paint anywhere, no wake-up of the user-interface thread, and
    // the label still shows 11 %.
    EXPECT_EQ(pagePaints() + counters[0]->count(), 0);
    EXPECT_EQ(page.bridge().wakeUps(), wakeUps);
    EXPECT_EQ(page.Label(1300)->text(), QStringLiteral("11 %"));

    // Revealed: the newest cycle's values at once.
    window.Reveal(MainWindow::RevealedBy::WakeUp);
    EXPECT_EQ(page.Label(1300)->text(), QStringLiteral("23 %"));
    EXPECT_EQ(page.Bar(1201)->lastValue(), 2300);
    EXPECT_EQ(page.Gauge(1320)->valueText(), QStringLiteral("23"));
    ProcessPaints();
    // counters[2] is bar 1200's counter.
    EXPECT_GT(counters[2]->count(), 0) << "the bar painted its new value";

    // The same for the monitor page behind the information page.
    window.OnCommand(1004);
    ProcessPaints();
    for (auto& c : counters)
        c->Reset();
    cycle(31.0f);
    cycle(32.0f);
    EXPECT_EQ(pagePaints(), 0) << "the hidden page paints nothing";
    EXPECT_EQ(page.Label(1300)->text(), QStringLiteral("23 %"));
    // Choosing the monitor page again applies cycle 32 at once, then it paints.
    window.OnCommand(1003);
    EXPECT_EQ(page.Label(1300)->text(), QStringLiteral("32 %"));
    ProcessPaints();
    EXPECT_GT(pagePaints(), 0);

    // Shown, each cycle reaches the controls.
    cycle(41.0f);
    EXPECT_EQ(page.Label(1300)->text(), QStringLiteral("41 %"));
}

TEST(MainWindowTest, TheTrayWaitTakesWholeMillisecondsFromTheEnvironmentAndIgnoresTheRest) {
    using std::chrono::milliseconds;
    // The wait used when the variable is unset or its value is rejected.
    const milliseconds fallback(30000);
    const struct {
        const char* value;  // null: unset
        milliseconds wait;
    } cases[] = {
        {nullptr, fallback},
        {"", fallback},
        {"3000", milliseconds(3000)},
        {"0", milliseconds(0)},
        {"3600000", milliseconds(3600000)},
        {"3600001", fallback},
        {"-1", fallback},
        {"2s", fallback},
        {"abc", fallback},
        {"99999999999999999999999", fallback},
    };
    for (const auto& c : cases) {
        // The ScopedEnv is made inside the loop, so each case starts from its own value and the
        // previous one is undone; a null value means the variable is unset.
        test::ScopedEnv env(kTrayWaitVariable, c.value);
        EXPECT_EQ(TrayWaitFromEnvironment(fallback), c.wait)
            << (c.value != nullptr ? c.value : "(unset)");
    }
}

}  // namespace
}  // namespace tqv
