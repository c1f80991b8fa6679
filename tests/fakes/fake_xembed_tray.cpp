// fake-xembed-tray: an X11 system tray for the tests that does not always do its job. It takes
// the tray selection of screen 0 (_NET_SYSTEM_TRAY_S0), announces itself to the screen's clients
// (MANAGER), and answers dock requests as a tray that was still starting might: it leaves the
// first --ignore N requests unanswered (all of them with --ignore all) and embeds the icon of
// each later one: the icon's window becomes a child of the tray's own window, is mapped, and is
// told so (XEMBED_EMBEDDED_NOTIFY).
//
// One line on standard output per event, for the test to read:
//   ready WINDOW                  the selection is taken; WINDOW is the tray's window
//   request N WINDOW ignored      the N-th dock request, for WINDOW, left unanswered
//   request N WINDOW embedded     the N-th dock request answered
// Windows are in hexadecimal. Runs until it is ended by a signal or the server goes.
//
// Usage: fake-xembed-tray [--ignore N|all]
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::uint32_t kRequestDock = 0;
constexpr std::uint32_t kEmbeddedNotify = 0;
constexpr std::uint32_t kXEmbedVersion = 0;
constexpr int kWidth = 200;
constexpr int kHeight = 24;
constexpr int kIconSize = 22;

xcb_atom_t Atom(xcb_connection_t* connection, const std::string& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

void SendClientMessage(xcb_connection_t* connection, xcb_window_t destination,
                       std::uint32_t eventMask, xcb_window_t window, xcb_atom_t type,
                       const std::uint32_t (&data)[5]) {
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::memcpy(event.data.data32, data, sizeof data);
    xcb_send_event(connection, 0, destination, eventMask, reinterpret_cast<const char*>(&event));
}

}  // namespace

int main(int argc, char** argv) {
    long ignore = 0;  // -1: every request
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--ignore" && i + 1 < argc) {
            const std::string value = argv[++i];
            ignore = value == "all" ? -1 : std::strtol(value.c_str(), nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: fake-xembed-tray [--ignore N|all]\n");
            return 2;
        }
    }

    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "fake-xembed-tray: cannot connect to the display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t selection =
        Atom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
    const xcb_atom_t opcode = Atom(connection, "_NET_SYSTEM_TRAY_OPCODE");
    const xcb_atom_t manager = Atom(connection, "MANAGER");
    const xcb_atom_t xembed = Atom(connection, "_XEMBED");

    // The tray's window: a strip at the top right corner that the window manager leaves alone,
    // named as the test looks for it.
    const xcb_window_t tray = xcb_generate_id(connection);
    const std::uint32_t values[] = {
        screen->white_pixel, 1,
        XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, tray, screen->root,
                      static_cast<std::int16_t>(screen->width_in_pixels - kWidth), 0, kWidth,
                      kHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    static const char kClass[] = "fake-xembed-tray\0fake-xembed-tray";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, tray, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                        8, sizeof kClass, kClass);
    xcb_map_window(connection, tray);

    xcb_set_selection_owner(connection, tray, selection, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner && owner->owner == tray;
    std::free(owner);
    if (!owned) {
        std::fprintf(stderr, "fake-xembed-tray: the tray selection is taken\n");
        return 1;
    }
    SendClientMessage(connection, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, screen->root,
                      manager, {XCB_CURRENT_TIME, selection, tray, 0, 0});
    xcb_flush(connection);
    std::printf("ready 0x%x\n", tray);
    std::fflush(stdout);

    long requests = 0;
    int embedded = 0;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        // Errors (an icon's window gone before it was embedded) are no concern of the tray's.
        if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->window == tray && message->type == opcode &&
                message->data.data32[1] == kRequestDock) {
                const xcb_window_t icon = message->data.data32[2];
                ++requests;
                if (ignore < 0 || requests <= ignore) {
                    std::printf("request %ld 0x%x ignored\n", requests, icon);
                } else {
                    xcb_reparent_window(connection, icon, tray,
                                        static_cast<std::int16_t>(1 + embedded * kIconSize), 1);
                    xcb_map_window(connection, icon);
                    SendClientMessage(connection, icon, XCB_EVENT_MASK_NO_EVENT, icon, xembed,
                                      {XCB_CURRENT_TIME, kEmbeddedNotify, 0, tray, kXEmbedVersion});
                    xcb_flush(connection);
                    ++embedded;
                    std::printf("request %ld 0x%x embedded\n", requests, icon);
                }
                std::fflush(stdout);
            }
        }
        std::free(event);
    }
    return 0;
}
