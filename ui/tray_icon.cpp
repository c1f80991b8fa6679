#include "ui/tray_icon.h"

#include <QIcon>
#include <QMenu>

namespace tqv {

TrayIcon::TrayIcon(std::shared_ptr<TrayHostProbe> probe, Timing timing, QObject* parent)
    : QObject(parent), probe_(std::move(probe)), timing_(timing) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TrayIcon::Look);

    menu_ = std::make_unique<QMenu>();
    connect(menu_->addAction(QStringLiteral("Show")), &QAction::triggered, this,
            &TrayIcon::revealRequested);
    connect(menu_->addAction(QStringLiteral("Display settings")), &QAction::triggered, this,
            &TrayIcon::displaySettingsRequested);
    menu_->addSeparator();
    connect(menu_->addAction(QStringLiteral("Quit")), &QAction::triggered, this,
            &TrayIcon::quitRequested);
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::Start() {
    waiting_ = true;
    waitEnds_ = std::chrono::steady_clock::now() + timing_.wait;
    Look();
}

void TrayIcon::Look() {
    const TrayHost found = probe_ ? probe_->Detect() : TrayHost::None;
    if (found != TrayHost::None) {
        const bool appeared = host_ == TrayHost::None;
        host_ = found;
        waiting_ = false;
        if (!icon_)
            CreateIcon();
        else if (appeared)
            icon_->setVisible(wanted_);
        Schedule(timing_.slowPoll);
        return;
    }

    if (host_ != TrayHost::None) {
        // The tray went away (a panel restarting, a session ending): wait for it again.
        host_ = TrayHost::None;
        waiting_ = true;
        waitEnds_ = std::chrono::steady_clock::now() + timing_.wait;
    }
    if (waiting_ && std::chrono::steady_clock::now() >= waitEnds_) {
        waiting_ = false;
        emit trayMissing();
    }
    Schedule(waiting_ ? timing_.poll : timing_.slowPoll);
}

void TrayIcon::Schedule(std::chrono::milliseconds interval) {
    timer_.start(interval);
}

void TrayIcon::CreateIcon() {
    // Created only once a tray is known to be there: Qt settles which protocol it speaks when
    // the first icon is made.
    icon_ = std::make_unique<QSystemTrayIcon>(QIcon(QStringLiteral(":/skin/icon128.png")));
    icon_->setToolTip(QString::fromLatin1(kTip));
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this, &TrayIcon::OnActivated);
    icon_->setVisible(wanted_);
}

void TrayIcon::SetIconWanted(bool wanted) {
    wanted_ = wanted;
    if (available())
        icon_->setVisible(wanted_);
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
