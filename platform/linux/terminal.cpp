#include "platform/terminal.h"

#include <unistd.h>

namespace tqv::platform {

bool StandardOutputIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

}  // namespace tqv::platform
