#include "ui/display_server.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

#include "platform/local_socket.h"

namespace tqv {
namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool XServerReachable() {
    if (Variable("DISPLAY").empty())
        return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reachable = connection && xcb_connection_has_error(connection) == 0;
    if (connection)
        xcb_disconnect(connection);
    return reachable;
}

bool WaylandCompositorReachable() {
    const std::string name = Variable("WAYLAND_DISPLAY");
    if (name.empty())
        return false;
    if (name.front() == '/')
        return platform::LocalSocketAccepts(name);
    const std::string runtime = Variable("XDG_RUNTIME_DIR");
    return !runtime.empty() && platform::LocalSocketAccepts(runtime + "/" + name);
}

}  // namespace

bool DisplayServerReachable() {
    // A platform chosen by hand other than these two (offscreen, vnc, eglfs) is Qt's business.
    const std::string platform = Variable("QT_QPA_PLATFORM");
    if (!platform.empty() && platform.rfind("xcb", 0) != 0 && platform.rfind("wayland", 0) != 0)
        return true;
    return WaylandCompositorReachable() || XServerReachable();
}

}  // namespace tqv
