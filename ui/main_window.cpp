#include "ui/main_window.h"

#include <QCloseEvent>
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
#include "ui/display_settings_page.h"
#include "ui/info_page.h"
#include "ui/monitor_page.h"
#include "ui/page_names.h"
#include "ui/settings_popup.h"
#include "ui/skin_buttons.h"

namespace tqv {
namespace {

constexpr int kBackgroundId = 333;
constexpr const char* kTitle = "TARQUELONVIST";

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

    monitorPage_ = std::make_unique<MonitorPage>(this);
    monitorPage_->InitMonitorPage(skinFolder_);
    monitorPage_->SetTemperatureUnit(settings().temperatureUnit);
    monitorPage_->setGeometry(kPagePanel);
    monitorPage_->show();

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

    tray_ = std::make_unique<TrayIcon>(setup_.trayProbe, setup_.trayTiming, this);
    connect(tray_.get(), &TrayIcon::revealRequested, this,
            [this] { Reveal(RevealedBy::TrayIcon); });
    connect(tray_.get(), &TrayIcon::displaySettingsRequested, this,
            [this] { ShowDisplaySettings(RevealedBy::TrayIcon); });
    connect(tray_.get(), &TrayIcon::quitRequested, this, &QWidget::close);
    connect(tray_.get(), &TrayIcon::trayMissing, this, &MainWindow::OnTrayMissing);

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
    tray_->Start();
    if (show)
        Reveal(RevealedBy::WakeUp);
}

ImageButton* MainWindow::Button(int id) const {
    return ControlWithId(kButtons, buttons_, id);
}

void MainWindow::OnCommand(int id) {
    switch (id) {
        case 1000:
            close();
            break;
        case 1001:
            HideToTray();
            break;
        case 1002:
            OpenSettingsPopup();
            break;
        case 1003:
        case 1004:
        case 1013:
            ShowPage(id);
            break;
        case 1030:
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
    QWidget* chosen = pages[id == 1003 ? 0 : id == 1004 ? 1 : 2];
    for (QWidget* page : pages) {
        if (page != chosen)
            page->hide();
    }
    chosen->show();
    for (int buttonId : {1003, 1004, 1013})
        Button(buttonId)->SetSelected(buttonId == id);
    setUpdatesEnabled(true);
}

void MainWindow::Reveal(RevealedBy by) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHeight) / 2);
    }
    resize(kWidth, kHeight);
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    if (by == RevealedBy::TrayIcon) {
        tray_->SetIconWanted(false);
    } else {
        raise();
        activateWindow();
    }
}

void MainWindow::ShowDisplaySettings(RevealedBy by) {
    // The page first: the window never shows the page it had for a moment.
    OnCommand(1013);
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
    ImageButton& set = *Button(1002);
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
        move((event->globalPosition() - dragOffset_).toPoint());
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
