#include "ui/tray_host.h"

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFileInfo>
#include <QGuiApplication>
#include <QVariant>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <string>

namespace tqv {
namespace {

constexpr int kBusTimeoutMs = 250;
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// Whether a session bus can be reached without starting one: the address is in the
// environment, or the user's bus socket exists. (Without either, asking for the bus could make
// libdbus launch a bus of its own for the X display.)
bool SessionBusKnown() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// The watcher's unique bus name, a new one each time a watcher starts; empty without one.
std::string WatcherOwner() {
    if (!SessionBusKnown())
        return {};
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* busInterface = bus.isConnected() ? bus.interface() : nullptr;
    if (!busInterface)
        return {};
    const QDBusReply<QString> owner = busInterface->serviceOwner(kWatcherService);
    return owner.isValid() ? owner.value().toStdString() : std::string();
}

bool StatusNotifierHostRegistered() {
    if (!SessionBusKnown())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher")
        << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, kBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().front().value<QDBusVariant>().variant().toBool();
}

// The X screen the display name names: ":0.1" is screen 1; no screen part is screen 0.
int ScreenNumberOf(const QByteArray& display) {
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon < 0 ? 0 : colon);
    if (colon < 0 || dot < 0)
        return 0;
    return std::atoi(display.constData() + dot + 1);
}

// Qt's connection to the X server; null on another platform or when it broke.
xcb_connection_t* XConnection() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection))
        return nullptr;
    return connection;
}

class SessionTrayProbe : public TrayHostProbe {
  public:
    TrayHost Detect() override {
        owner_.clear();
        if (StatusNotifierHostRegistered()) {
            owner_ = WatcherOwner();
            return TrayHost::StatusNotifier;
        }
        if (XEmbedTrayOwned())
            return TrayHost::XEmbed;
        return TrayHost::None;
    }

    std::string Owner() const override { return owner_; }

    void WatchChanges(std::function<void()> changed) override {
        if (!SessionBusKnown())
            return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        watcher_ = std::make_unique<QDBusServiceWatcher>(kWatcherService, bus,
                                                         QDBusServiceWatcher::WatchForOwnerChange);
        QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, watcher_.get(),
                         [changed = std::move(changed)] { changed(); });
    }

    bool IconEmbedded(QWindow* iconWindow) override {
        // handle() first: winId() would make a window where there is none.
        xcb_connection_t* connection = XConnection();
        if (!connection || !iconWindow || !iconWindow->handle())
            return false;
        const auto window = static_cast<xcb_window_t>(iconWindow->winId());
        // Both questions go out before either answer is awaited: one round trip.
        const xcb_query_tree_cookie_t treeCookie = xcb_query_tree(connection, window);
        const xcb_get_window_attributes_cookie_t attributesCookie =
            xcb_get_window_attributes(connection, window);
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, treeCookie, nullptr);
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(connection, attributesCookie, nullptr);
        // The tray takes an icon in by making its window a child of one of its own (Qt maps
        // the window once the tray says it embedded it); an icon the tray never took stays an
        // unmapped child of the root window.
        const bool embedded = tree && attributes && tree->parent != tree->root &&
                              attributes->map_state != XCB_MAP_STATE_UNMAPPED;
        std::free(tree);
        std::free(attributes);
        return embedded;
    }

  private:
    bool XEmbedTrayOwned() {
        xcb_connection_t* connection = XConnection();
        if (!connection)
            return false;
        if (selection_ == XCB_ATOM_NONE) {
            const std::string name =
                "_NET_SYSTEM_TRAY_S" + std::to_string(ScreenNumberOf(qgetenv("DISPLAY")));
            xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
                connection,
                xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()),
                                name.c_str()),
                nullptr);
            if (!atom)
                return false;
            selection_ = atom->atom;
            std::free(atom);
        }
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, selection_), nullptr);
        if (!owner)
            return false;
        const bool owned = owner->owner != XCB_WINDOW_NONE;
        if (owned)
            owner_ = "x11:" + std::to_string(owner->owner);
        std::free(owner);
        return owned;
    }

    xcb_atom_t selection_ = XCB_ATOM_NONE;
    std::string owner_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
};

}  // namespace

std::unique_ptr<TrayHostProbe> MakeSessionTrayProbe() {
    return std::make_unique<SessionTrayProbe>();
}

QWindow* FindTrayIconWindow() {
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window->objectName() == QLatin1String("QSystemTrayIconSysWindow"))
            return window;
    }
    return nullptr;
}

}  // namespace tqv
