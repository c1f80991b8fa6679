#include "ui/main_window.h"

#include "controls/control_ids.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "controls/skin_file_table.h"
#include "platform/paths.h"
#include "ui/desktop_activation.h"
#include "ui/display_settings_page.h"
#include "ui/info_page.h"
#include "ui/monitor_page.h"
#include "ui/page_names.h"
#include "ui/settings_notice.h"
#include "ui/settings_popup.h"
#include "ui/skin_buttons.h"
#include "ui/window_placement.h"

namespace tqv {
namespace {

constexpr int kBackgroundId = 333;
constexpr const char* kTitle = "TARQUELONVIST";
// How much of the drag band's width a drag keeps on a screen, and how long after the last move
// the window's place is settled.
constexpr int kDragGrip = 120;
constexpr int kPlacementSettleMs = 300;

enum ButtonSlot { kSlotClose, kSlotMin, kSlotSet, kSlotHdMon, kSlotHdInfo, kSlotTft, kSlotReCom };

// In id order: Close, Min, Set, the two page buttons, then the display settings page's and the
// rebuild's buttons, which have no pictures and stay hidden.
constexpr ButtonPlace kButtons[7] = {
    Placed(layout::kCloseButton, kSkinClose),     Placed(layout::kMinButton, kSkinMin),
    Placed(layout::kSetButton, kSkinSet),         Placed(layout::kMonitorPageButton, kSkinHdMon),
    Placed(layout::kInfoPageButton, kSkinHdInfo), Placed(layout::kDisplayPageButton, -1),
    Placed(layout::kRebuildButton, -1),
};

bool IsSwallowedKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

}  // namespace

std::chrono::milliseconds TrayWaitFromEnvironment(std::chrono::milliseconds fallback) {
    const char* text = std::getenv(kTrayWaitVariable);
    if (text == nullptr || *text == '\0')
        return fallback;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 0 || value > 3600000) {
        std::fprintf(stderr,
                     "tarquelonvist: %s=%s is not a number of milliseconds from 0 to 3600000; "
                     "waiting %lld ms for a tray\n",
                     kTrayWaitVariable, text, static_cast<long long>(fallback.count()));
        return fallback;
    }
    return std::chrono::milliseconds(value);
}

WindowSetup WindowSetup::ForThisProgram() {
    WindowSetup setup;
    setup.executableFolder = platform::ExecutableFolder();
    setup.trayProbe = MakeSessionTrayProbe();
    setup.trayTiming.wait = TrayWaitFromEnvironment(setup.trayTiming.wait);
    return setup;
}

MainWindow::MainWindow(MonitorService& service, WindowSetup setup)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      service_(service),
      setup_(std::move(setup)),
      shape_(kBackgroundId) {
    setWindowTitle(QString::fromLatin1(kTitle));
    setWindowIcon(QIcon(QStringLiteral(":/skin/icon128.png")));
    // A fixed size (minimum = maximum): tiling compositors float the window, and no one offers
    // to resize it.
    setFixedSize(kWidth, kHeight);
    shape_.Apply(*this);

    skinFolder_ = ResourcesFolder(QString::fromStdString(setup_.executableFolder));
    SkinButtons();
    notice_ = std::make_unique<SettingsNotice>(*this);

    monitorPage_ = std::make_unique<MonitorPage>(this);
    monitorPage_->InitMonitorPage(skinFolder_);
    monitorPage_->SetTemperatureUnit(settings().temperatureUnit);
    monitorPage_->setGeometry(kPagePanel);
    monitorPage_->show();
    monitorPage_->SetSensorChooser({
        .candidates = [this] { return service_.hub().Candidates(); },
        .choose = [this](std::size_t value,
                         const std::string& id) { service_.ChooseSensor(value, id); },
    });

    infoPage_ = std::make_unique<InfoPage>(this);
    infoPage_->ShowInventory(&service_.hub());
    infoPage_->setGeometry(kPagePanel);
    infoPage_->hide();

    displayPage_ = std::make_unique<DisplaySettingsPage>(this);
    displayPage_->InitDisplayPage(skinFolder_, settings().temperatureUnit, settings().display);
    displayPage_->onChange = [this](DisplayKey key, std::uint8_t value) {
        service_.SetDisplaySetting(key, value);
    };
    displayPage_->setGeometry(kPagePanel);
    displayPage_->hide();

    service_.AddSettingsListener([this](const AppSettings& now) { ShowSettings(now); });
    service_.AddSaveStateListener([this](const auto& state) { ShowSaveState(state); });

    tray_ = std::make_unique<TrayIcon>(setup_.trayProbe, setup_.trayTiming, this);
    connect(tray_.get(), &TrayIcon::revealRequested, this,
            [this] { Reveal(RevealedBy::TrayIcon); });
    connect(tray_.get(), &TrayIcon::displaySettingsRequested, this,
            [this] { ShowDisplaySettings(RevealedBy::TrayIcon); });
    connect(tray_.get(), &TrayIcon::quitRequested, this, &QWidget::close);
    connect(tray_.get(), &TrayIcon::trayMissing, this, &MainWindow::OnTrayMissing);
    monitorPage_->bridge().onDisplayState = [this](const QString& state) {
        tray_->SetDisplayState(state);
    };

    qApp->installEventFilter(this);
    // Everything a record reaches is in place now.
    service_.SetView(&monitorPage_->bridge());
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    // The worker shows no record on the page from here on.
    service_.SetView(nullptr);
}

void MainWindow::ShowSettings(const AppSettings& now) {
    monitorPage_->SetTemperatureUnit(now.temperatureUnit);
    displayPage_->ShowSettings(now.temperatureUnit, now.display);
}

void MainWindow::SkinButtons() {
    MakeSkinButtons(buttons_, kButtons, *this, [this](int id) { OnCommand(id); });
    LoadSkinTriples(buttons_, kButtons, skinFolder_);
    buttons_[kSlotHdMon]->SetSelected(true);
    buttons_[kSlotReCom]->hide();
    buttons_[kSlotTft]->hide();
    TakeFirstFocus();
}

void MainWindow::TakeFirstFocus() {
    // The window itself holds the focus when it is first shown, so no button is focused unseen
    // and the first Tab goes to the first button.
    setFocus(Qt::OtherFocusReason);
}

void MainWindow::Start(bool show) {
    WatchScreens();
    tray_->Start();
    if (show)
        Reveal(RevealedBy::WakeUp);
}

ImageButton* MainWindow::Button(int id) const {
    return ControlWithId(kButtons, buttons_, id);
}

void MainWindow::OnCommand(int id) {
    switch (id) {
        case control::Close:
            close();
            break;
        case control::Min:
            HideToTray();
            break;
        case control::Set:
            OpenSettingsPopup();
            break;
        case control::MonitorPage:
        case control::InfoPage:
        case control::DisplayPage:
            ShowPage(id);
            break;
        case control::Rebuild:
            service_.RequestRebuild();
            break;
        default:
            break;
    }
}

void MainWindow::ShowPage(int id) {
    // Drawing frozen while three pages change, so no step in between is ever seen.
    setUpdatesEnabled(false);
    QWidget* const pages[3] = {monitorPage_.get(), infoPage_.get(), displayPage_.get()};
    QWidget* chosen = pages[id == control::MonitorPage ? 0 : id == control::InfoPage ? 1 : 2];
    for (QWidget* page : pages) {
        if (page != chosen)
            page->hide();
    }
    chosen->show();
    for (int buttonId : {control::MonitorPage, control::InfoPage, control::DisplayPage})
        Button(buttonId)->SetSelected(buttonId == id);
    setUpdatesEnabled(true);
}

void MainWindow::Reveal(RevealedBy by) {
    resize(kWidth, kHeight);
    const QRect area = RevealArea();
    if (area.isValid())
        move(RevealedPosition(size(), area));
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    if (isHidden())
        PlaceOnCurrentDesktop(*this);
    show();
    raise();
    activateWindow();
    ActivateOnCurrentDesktop(*this);
    if (by == RevealedBy::TrayIcon)
        tray_->SetIconWanted(false);
}

QRect MainWindow::RevealArea() const {
    QScreen* chosen = nullptr;
    // Only X11 tells where the pointer is; on Wayland the compositor places the window anyway.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        chosen = QGuiApplication::screenAt(QCursor::pos());
    if (!chosen)
        chosen = isVisible() ? screen() : QGuiApplication::primaryScreen();
    if (!chosen)
        chosen = QGuiApplication::primaryScreen();
    return chosen ? chosen->availableGeometry() : QRect();
}

void MainWindow::WatchScreens() {
    placementTimer_.setSingleShot(true);
    placementTimer_.setInterval(kPlacementSettleMs);
    connect(&placementTimer_, &QTimer::timeout, this, &MainWindow::KeepDragBandOnScreen,
            Qt::UniqueConnection);
    auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::availableGeometryChanged, this, &MainWindow::KeepOnScreen,
                Qt::UniqueConnection);
        connect(screen, &QScreen::geometryChanged, this, &MainWindow::KeepOnScreen,
                Qt::UniqueConnection);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        KeepOnScreen();
    });
    // The screen is still listed while the signal is out: look once it has gone.
    connect(qApp, &QGuiApplication::screenRemoved, this,
            [this] { QTimer::singleShot(0, this, &MainWindow::KeepOnScreen); });
}

void MainWindow::KeepOnScreen() {
    if (!isVisible() || isMinimized())
        return;
    const QRect frame = geometry();
    QRect best;
    long long bestOverlap = -1;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        if (area.contains(frame))
            return;
        const QRect overlap = area.intersected(frame);
        const long long size = overlap.isEmpty() ? 0 : 1LL * overlap.width() * overlap.height();
        if (size > bestOverlap) {
            best = area;
            bestOverlap = size;
        }
    }
    if (!best.isValid())
        return;
    const QPoint place = bestOverlap > 0 ? ClampedPosition(frame, best)
                                         : RevealedPosition(frame.size(), RevealArea());
    if (place != pos())
        move(place);
}

void MainWindow::KeepDragBandOnScreen() {
    if (!isVisible() || isMinimized() || dragging_)
        return;
    QList<QRect> areas;
    for (QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    const QPoint place = DragPosition(geometry(), kDragBand, kDragGrip, areas);
    if (place != pos())
        move(place);
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (isVisible())
        placementTimer_.start();
}

void MainWindow::ShowSaveState(const SettingsController::SaveState& state) {
    notice_->Show(state);
    if (tray_)
        tray_->SetNotice(SaveNoticeText(state));
}

void MainWindow::ShowDisplaySettings(RevealedBy by) {
    // The page first: the window never shows the page it had for a moment.
    OnCommand(control::DisplayPage);
    Reveal(by);
}

void MainWindow::WakeUp(std::string_view page) {
    if (page == kDisplaySettingsPageName)
        ShowDisplaySettings(RevealedBy::WakeUp);
    else
        Reveal(RevealedBy::WakeUp);
}

void MainWindow::HideToTray() {
    if (tray_->available()) {
        tray_->SetIconWanted(true);
        hide();
    } else {
        // Without a tray a hidden window could not be reached again.
        showMinimized();
    }
}

void MainWindow::OnTrayMissing() {
    if (isHidden())
        Reveal(RevealedBy::WakeUp);
}

void MainWindow::OpenSettingsPopup() {
    if (popup_)
        popup_->close();
    ImageButton& set = *Button(control::Set);
    const QRect opener(set.mapToGlobal(QPoint(0, 0)), set.size());
    const QRect placement(opener.left(), opener.top() + opener.height(), SettingsPopup::kWidth,
                          SettingsPopup::kHeight);
    popup_ = new SettingsPopup(*this, placement, opener);
    popup_->Initialise(skinFolder_, settings().temperatureUnit, settings().autoStart);
    popup_->show();
    // Opened with Space or by a screen reader: the popup is used without the mouse.
    if (!set.clickedByMouse())
        popup_->TakeKeyboard();
}

void MainWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    shape_.Paint(*this, painter);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->position().y() < kDragBand) {
        // The system's own move works where a program may not place its window (Wayland);
        // where it is refused, the window follows the pointer itself.
        QWindow* window = windowHandle();
        if (!window || !window->startSystemMove()) {
            dragging_ = true;
            dragOffset_ = event->globalPosition() - QPointF(pos());
        }
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        QList<QRect> areas;
        for (QScreen* screen : QGuiApplication::screens())
            areas.append(screen->availableGeometry());
        const QPoint wanted = (event->globalPosition() - dragOffset_).toPoint();
        move(DragPosition(QRect(wanted, size()), kDragBand, kDragGrip, areas));
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    emit stopRequested();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey && monitorPage_ && monitorPage_->isVisible()) {
        QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
        QCoreApplication::sendEvent(monitorPage_.get(), &keyboard);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
    // From the keyboard the event reaches the focused button first and then this window.
    if (event->reason() == QContextMenuEvent::Keyboard && monitorPage_ &&
        monitorPage_->isVisible()) {
        QCoreApplication::sendEvent(monitorPage_.get(), event);
        return;
    }
    QWidget::contextMenuEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (IsSwallowedKey(event) && watched->isWidgetType()) {
        // Up the parents past window boundaries: the settings popup and its buttons count too.
        for (auto* widget = static_cast<QWidget*>(watched); widget;
             widget = widget->parentWidget()) {
            if (widget == this)
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tqv
