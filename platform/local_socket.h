// Whether a local (Unix domain) stream socket accepts connections: the quick way to tell that a
// server behind it (a Wayland compositor) is there before a library that cannot fail softly
// tries it.
#pragma once

#include <string>

namespace tqv::platform {

// Connects to the socket at `path` and closes the connection at once. False when the path is
// too long, holds no socket or nobody listens on it.
bool LocalSocketAccepts(const std::string& path);

}  // namespace tqv::platform
