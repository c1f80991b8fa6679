#include "ui/tray_host.h"

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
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
#include <functional>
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

// Hears an X11 tray announce itself (the MANAGER client message on the root window that every
// new owner of the tray selection sends), so that a tray that restarts between two looks, even
// under the same window id, counts as a new one.
class TrayAnnouncementFilter : public QAbstractNativeEventFilter {
  public:
    TrayAnnouncementFilter(xcb_atom_t manager, xcb_atom_t selection, std::function<void()> heard)
        : manager_(manager), selection_(selection), heard_(std::move(heard)) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != QByteArrayLiteral("xcb_generic_event_t"))
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (client->type == manager_ && client->format == 32 &&
            client->data.data32[1] == selection_)
            heard_();
        return false;  // Qt's own tray handling hears it too
    }

  private:
    xcb_atom_t manager_;
    xcb_atom_t selection_;
    std::function<void()> heard_;
};

class SessionTrayProbe : public TrayHostProbe {
  public:
    ~SessionTrayProbe() override {
        if (filter_ && qApp)
            qApp->removeNativeEventFilter(filter_.get());
    }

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
        xcb_connection_t* connection = XConnection();
        constexpr xcb_atom_t kNone = XCB_ATOM_NONE;
        const xcb_atom_t selection = connection ? SelectionAtom(connection) : kNone;
        const xcb_atom_t manager = connection ? InternAtom(connection, "MANAGER") : kNone;
        if (selection != XCB_ATOM_NONE && manager != XCB_ATOM_NONE && !filter_) {
            filter_ = std::make_unique<TrayAnnouncementFilter>(manager, selection, [this, changed] {
                ++announcements_;
                changed();
            });
            qApp->installNativeEventFilter(filter_.get());
        }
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
    static xcb_atom_t InternAtom(xcb_connection_t* connection, const std::string& name) {
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
            nullptr);
        const xcb_atom_t value = atom ? atom->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(atom);
        return value;
    }

    xcb_atom_t SelectionAtom(xcb_connection_t* connection) {
        if (selection_ == XCB_ATOM_NONE) {
            selection_ =
                InternAtom(connection, "_NET_SYSTEM_TRAY_S" +
                                           std::to_string(ScreenNumberOf(qgetenv("DISPLAY"))));
        }
        return selection_;
    }

    bool XEmbedTrayOwned() {
        xcb_connection_t* connection = XConnection();
        if (!connection || SelectionAtom(connection) == XCB_ATOM_NONE)
            return false;
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, selection_), nullptr);
        if (!owner)
            return false;
        const bool owned = owner->owner != XCB_WINDOW_NONE;
        if (owned)
            owner_ = "x11:" + std::to_string(owner->owner) + "/" + std::to_string(announcements_);
        std::free(owner);
        return owned;
    }

    xcb_atom_t selection_ = XCB_ATOM_NONE;
    std::string owner_;
    // How many times a tray announced itself: a new one may reuse its predecessor's window id.
    unsigned announcements_ = 0;
    std::unique_ptr<TrayAnnouncementFilter> filter_;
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
