#include "platform/diagnostics.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace tqv::platform {
namespace {

std::mutex g_mutex;
std::function<void(std::string_view)> g_sink;

}  // namespace

void Diagnostic(std::string_view text) {
    std::lock_guard lock(g_mutex);
    if (g_sink) {
        g_sink(text);
        return;
    }
    // On a terminal the headless monitor may be keeping its status line there, without a line
    // end: the line starts by clearing it (the next cycle draws it again below).
    std::string line = ::isatty(STDERR_FILENO) == 1 ? "\r\033[K" : "";
    line += "tarquelonvist: ";
    line.append(text);
    line.push_back('\n');
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A closed or full reader: the line is dropped, the program goes on.
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void SetDiagnosticSink(std::function<void(std::string_view)> sink) {
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

std::string ErrorText(int error) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be the buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return text != nullptr ? std::string(text) : std::string("error ") + std::to_string(error);
}

}  // namespace tqv::platform
