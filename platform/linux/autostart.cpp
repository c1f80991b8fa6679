#include "platform/autostart.h"

#include <cerrno>

#include "platform/diagnostics.h"
#include "platform/file_io.h"
#include "platform/paths.h"

namespace tqv::platform {
namespace {

std::string AutostartFolder() {
    const std::string config = UserConfigDir();
    return config.empty() ? std::string() : config + "/autostart";
}

bool Failed(const std::string& what, const std::string& why) {
    Diagnostic(what + ": " + why);
    return false;
}

}  // namespace

std::string AutostartEntryPath() {
    const std::string folder = AutostartFolder();
    return folder.empty() ? std::string() : folder + "/Velkran.desktop";
}

std::string QuoteExecArgument(const std::string& path) {
    // First the Exec line's own quoting and field-code escaping...
    std::string quoted = "\"";
    for (char c : path) {
        switch (c) {
            case '"':
            case '`':
            case '$':
            case '\\':
                quoted += '\\';
                quoted += c;
                break;
            case '%':
                quoted += "%%";
                break;
            default:
                quoted += c;
        }
    }
    quoted += '"';

    // ...then the escaping of every string value in the file, which a reader undoes first.
    std::string escaped;
    escaped.reserve(quoted.size());
    for (char c : quoted) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string AutostartEntryText(const std::string& executablePath) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Velkran\n"
           "Exec=" +
           QuoteExecArgument(executablePath) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool SetAutostartEntry(int mode, const std::string& executablePath) {
    if (mode != 0 && mode != 1)
        return true;
    const std::string entry = AutostartEntryPath();
    if (mode == 0) {
        if (entry.empty() || RemoveFile(entry) || errno == ENOENT || errno == ENOTDIR)
            return true;
        return Failed("autostart is still on: " + entry + " cannot be removed", ErrorText(errno));
    }
    const std::string what = "autostart is not registered";
    if (executablePath.empty())
        return Failed(what, "the program's own path is unknown");
    if (entry.empty())
        return Failed(what, UserHomeProblem());
    const std::string folder = AutostartFolder();
    std::string whyNot;
    if (!SafeForUserFiles(folder, &whyNot))
        return Failed(what, folder + " " + whyNot);
    if (!EntryExists(folder) && !MakeDirectories(folder))
        return Failed(what, folder + " cannot be made: " + ErrorText(errno));
    if (!ReplaceFileAtomically(entry, AutostartEntryText(executablePath), &whyNot))
        return Failed(what, entry + " cannot be written: " + whyNot);
    return true;
}

}  // namespace tqv::platform
