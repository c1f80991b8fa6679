#include "ui/tray_icon.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMenu>

namespace tqv {

QString DisplayStateText(const QString& state) {
    static const QString kSerialPrefix = QStringLiteral("display on ");
    if (state.startsWith(kSerialPrefix))
        return QCoreApplication::translate("TrayIcon", "display on %1")
            .arg(state.mid(kSerialPrefix.size()));
    if (state == QLatin1String("HID display"))
        return QCoreApplication::translate("TrayIcon", "HID display");
    if (state == QLatin1String("no display found"))
        return QCoreApplication::translate("TrayIcon", "no display found");
    return state;
}

TrayIcon::TrayIcon(std::shared_ptr<TrayHostProbe> probe, Timing timing, QObject* parent)
    : QObject(parent), probe_(std::move(probe)), timing_(timing) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TrayIcon::Look);
    dockTimer_.setSingleShot(true);
    connect(&dockTimer_, &QTimer::timeout, this, &TrayIcon::LookAtDock);

    menu_ = std::make_unique<QMenu>();
    connect(menu_->addAction(QCoreApplication::translate("TrayIcon", "Show")), &QAction::triggered,
            this, &TrayIcon::revealRequested);
    connect(menu_->addAction(QCoreApplication::translate("TrayIcon", "Display settings")),
            &QAction::triggered, this, &TrayIcon::displaySettingsRequested);
    menu_->addSeparator();
    connect(menu_->addAction(QCoreApplication::translate("TrayIcon", "Quit")), &QAction::triggered,
            this, &TrayIcon::quitRequested);
}

TrayIcon::~TrayIcon() {
    // The icon's window goes with the icon: nothing may answer its going any more.
    StopWatchingDock();
}

void TrayIcon::Start() {
    if (probe_)
        probe_->WatchChanges([this] { QTimer::singleShot(0, this, &TrayIcon::Look); });
    waiting_ = true;
    waitEnds_ = std::chrono::steady_clock::now() + timing_.wait;
    Look();
}

void TrayIcon::Look() {
    const TrayHost found = probe_ ? probe_->Detect() : TrayHost::None;
    if (found != TrayHost::None) {
        const std::string owner = probe_->Owner();
        const bool appeared = host_ == TrayHost::None;
        const bool replaced = !appeared && (found != host_ || owner != owner_);
        host_ = found;
        owner_ = owner;
        waiting_ = false;
        if (!icon_) {
            CreateIcon();
        } else if (appeared || replaced) {
            ShowToNewTray();
        } else if (dock_ == Dock::Failed && wanted_) {
            // Did the tray take the icon in after all (a tray that came again, say)?
            QWindow* window = FindTrayIconWindow();
            if (probe_->IconEmbedded(window))
                TakeEmbedded(window);
        }
        Schedule(timing_.slowPoll);
        return;
    }

    if (host_ != TrayHost::None) {
        // The tray went away (a panel restarting, a session ending): wait for it again.
        host_ = TrayHost::None;
        owner_.clear();
        StopWatchingDock();
        waiting_ = true;
        waitEnds_ = std::chrono::steady_clock::now() + timing_.wait;
    }
    if (waiting_ && std::chrono::steady_clock::now() >= waitEnds_) {
        waiting_ = false;
        emit trayMissing();
    }
    Schedule(waiting_ ? timing_.poll : timing_.slowPoll);
}

void TrayIcon::ShowToNewTray() {
    // Hidden and shown again: a new window of the icon (X11) or a new registration (D-Bus),
    // which the new tray hears of; setVisible(true) on a shown icon alone would do nothing.
    icon_->setVisible(false);
    icon_->setVisible(wanted_);
    WatchDock(true);
}

void TrayIcon::Schedule(std::chrono::milliseconds interval) {
    timer_.start(interval);
}

void TrayIcon::CreateIcon() {
    // Created only once a tray is known to be there: Qt settles which protocol it speaks when
    // the first icon is made.
    icon_ = std::make_unique<QSystemTrayIcon>(QIcon(QStringLiteral(":/skin/icon128.png")));
    icon_->setToolTip(toolTip());
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this, &TrayIcon::OnActivated);
    icon_->setVisible(wanted_);
    WatchDock();
}

void TrayIcon::SetDisplayState(const QString& state) {
    displayState_ = DisplayStateText(state);
    if (icon_)
        icon_->setToolTip(toolTip());
}

QString TrayIcon::toolTip() const {
    QString tip = QString::fromLatin1(kTip);
    for (const QString& line : {displayState_, notice_}) {
        if (!line.isEmpty())
            tip += QLatin1Char('\n') + line;
    }
    return tip;
}

void TrayIcon::SetIconWanted(bool wanted) {
    const bool shown = wanted && !wanted_;
    wanted_ = wanted;
    if (host_ == TrayHost::None || !icon_)
        return;
    if (!wanted_ && dock_ != Dock::Failed)
        StopWatchingDock();
    icon_->setVisible(wanted_);
    if (shown)
        WatchDock();
}

void TrayIcon::WatchDock(bool newTray) {
    StopWatchingDock();
    dockRetries_ = 0;
    // Only an X11 tray is asked by a request that can be lost.
    if (host_ != TrayHost::XEmbed || !icon_ || !wanted_)
        return;
    dock_ = Dock::Checking;
    newTray_ = newTray;
    dockTimer_.start(newTray_ ? timing_.newTrayDockLook : timing_.dockLook);
}

void TrayIcon::StopWatchingDock() {
    dockTimer_.stop();
    if (embeddedWindow_)
        disconnect(embeddedWindow_, nullptr, this, nullptr);
    embeddedWindow_ = nullptr;
    dock_ = Dock::Unchecked;
    dockLooks_ = 0;
}

void TrayIcon::LookAtDock() {
    if (dock_ != Dock::Checking || !icon_ || !probe_)
        return;
    QWindow* window = FindTrayIconWindow();
    if (probe_->IconEmbedded(window)) {
        TakeEmbedded(window);
        return;
    }
    const auto look = newTray_ ? timing_.newTrayDockLook : timing_.dockLook;
    const auto wait = newTray_ ? timing_.newTrayDockWait : timing_.dockWait;
    if (++dockLooks_ * look < wait) {
        dockTimer_.start(look);
        return;
    }
    // Unanswered. A tray that went away meanwhile gets the ordinary wait for a tray.
    if (probe_->Detect() != TrayHost::XEmbed) {
        StopWatchingDock();
        Look();
        return;
    }
    if (dockRetries_ < timing_.dockRetries) {
        ++dockRetries_;
        dockLooks_ = 0;
        // A new window of the icon, and with it a new request to the tray.
        icon_->setVisible(false);
        icon_->setVisible(true);
        dockTimer_.start(look);
        return;
    }
    dock_ = Dock::Failed;
    emit trayMissing();
}

void TrayIcon::TakeEmbedded(QWindow* window) {
    dockTimer_.stop();
    dock_ = Dock::Embedded;
    // Qt makes the icon a new window when another tray takes the place of this one; that
    // window asks the new tray, which may be starting too.
    if (window) {
        embeddedWindow_ = window;
        connect(window, &QObject::destroyed, this, &TrayIcon::OnIconWindowGone);
    }
}

void TrayIcon::OnIconWindowGone() {
    embeddedWindow_ = nullptr;
    if (dock_ == Dock::Embedded && wanted_)
        WatchDock();
}

void TrayIcon::SetNotice(const QString& notice) {
    notice_ = notice;
    if (icon_)
        icon_->setToolTip(toolTip());
}

bool TrayIcon::iconVisible() const {
    return available() && icon_->isVisible();
}

void TrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::DoubleClick:
            emit revealRequested();
            break;
        case QSystemTrayIcon::Trigger:
            // An X11 tray follows every press with a trigger; only a double click reveals
            // there. A StatusNotifierItem host's one activation is the double click's stand-in.
            if (host_ == TrayHost::StatusNotifier)
                emit revealRequested();
            break;
        case QSystemTrayIcon::Context:
        case QSystemTrayIcon::MiddleClick:
        case QSystemTrayIcon::Unknown:
            break;
    }
}

}  // namespace tqv
