// Whether the program's output goes to a terminal, where a status line may be rewritten in place.
#pragma once

namespace tqv::platform {

// True when standard output is a terminal (not a file, a pipe or a service's journal).
bool StandardOutputIsTerminal();

}  // namespace tqv::platform
