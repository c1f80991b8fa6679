#include "ui/desktop_activation.h"

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace tqv {
namespace {

// A client message's source: a pager or another tool acting on the user's request, which
// window managers honour without their focus-stealing rules.
constexpr std::uint32_t kSourceUserRequest = 2;

struct XTarget {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_window_t root = XCB_WINDOW_NONE;
};

// The window's X connection, id and root; nothing off X11 or before the window exists.
std::optional<XTarget> TargetOf(QWidget& widget) {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    QWindow* handle = widget.windowHandle();
    if (!connection || xcb_connection_has_error(connection) || !handle || !handle->handle())
        return std::nullopt;
    XTarget target{connection, static_cast<xcb_window_t>(handle->winId()), XCB_WINDOW_NONE};
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, target.window), nullptr);
    if (!tree)
        return std::nullopt;
    target.root = tree->root;
    std::free(tree);
    return target;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The desktop the user is on (_NET_CURRENT_DESKTOP of the root); none without a window manager
// that has desktops.
std::optional<std::uint32_t> CurrentDesktop(const XTarget& target) {
    const xcb_atom_t atom = Atom(target.connection, "_NET_CURRENT_DESKTOP");
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        target.connection,
        xcb_get_property(target.connection, 0, target.root, atom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    std::optional<std::uint32_t> desktop;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        desktop = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    }
    std::free(reply);
    return desktop;
}

void SendToRoot(const XTarget& target, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = target.window;
    message.type = type;
    message.data.data32[0] = d0;
    message.data.data32[1] = d1;
    xcb_send_event(target.connection, 0, target.root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

}  // namespace

void PlaceOnCurrentDesktop(QWidget& window) {
    const auto target = TargetOf(window);
    if (!target)
        return;
    const auto desktop = CurrentDesktop(*target);
    const xcb_atom_t atom = Atom(target->connection, "_NET_WM_DESKTOP");
    if (!desktop || atom == XCB_ATOM_NONE)
        return;
    const std::uint32_t value = *desktop;
    xcb_change_property(target->connection, XCB_PROP_MODE_REPLACE, target->window, atom,
                        XCB_ATOM_CARDINAL, 32, 1, &value);
    xcb_flush(target->connection);
}

void ActivateOnCurrentDesktop(QWidget& window) {
    const auto target = TargetOf(window);
    if (!target)
        return;
    const auto desktop = CurrentDesktop(*target);
    const xcb_atom_t wmDesktop = Atom(target->connection, "_NET_WM_DESKTOP");
    if (desktop && wmDesktop != XCB_ATOM_NONE)
        SendToRoot(*target, wmDesktop, *desktop, kSourceUserRequest);
    const xcb_atom_t active = Atom(target->connection, "_NET_ACTIVE_WINDOW");
    if (active != XCB_ATOM_NONE)
        SendToRoot(*target, active, kSourceUserRequest, XCB_CURRENT_TIME);
    xcb_flush(target->connection);
}

}  // namespace tqv
