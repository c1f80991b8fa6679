// The window program: the main window with its tray icon, the monitor behind it, one instance
// per user session, and its end.
#pragma once

#include <string>
#include <vector>

namespace tqv {

struct WindowOptions {
    // Reveal the window at start, as a second start does.
    bool show = false;
    // Reveal the window at start with the display settings page shown; a running instance
    // shows that page instead.
    bool displaySettings = false;
    // Serial ports probed after the discovered ones (--port), in the order given.
    std::vector<std::string> ports;
};

// What RunWindowProgram returns when no display server can be reached: nothing was shown and
// the caller runs the monitor without a window.
inline constexpr int kNoDisplayServer = -1;

// The exit status when the connection to the display server is lost while the program runs (the
// server ended or was killed): the program stops as an orderly stop does, then ends with it.
inline constexpr int kDisplayServerLost = 3;

// Runs the window program until Close, Alt+F4, the tray icon's "Quit", SIGTERM, SIGINT or
// SIGHUP; returns its exit status. A second start of the program (of either kind) wakes this
// one, which reveals its window (with the display settings page when the knock asks for it);
// this function then returns 0 at once when another instance runs, having asked it for the
// display settings page with `displaySettings`. SIGUSR1 rebuilds the serial display link. Without a
// display server to open, it returns kNoDisplayServer at once (after the instance check), having
// taken nothing.
//
// Ending: every way runs the same stop sequence (the window goes, the monitor worker stops
// within five seconds, then everything else); nothing is written. A lost connection to the
// display server runs the monitor's stop and gives up the instance's lock and wake-up socket,
// then ends the process with kDisplayServerLost. A worker that does not stop in time ends the
// process at once.
int RunWindowProgram(int& argc, char** argv, const WindowOptions& options);

}  // namespace tqv
