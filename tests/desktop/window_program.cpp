/*
 * Builds, in a temporary folder, a copy of the program as a user unpacks it, and starts the
 * program from that folder. The constructor lays out the folder once: the program binary, the
 * skin's Resources tree, an empty sysfs tree and the default scenario. WriteScenario and
 * WriteSettings can then rewrite those files before or between starts. Start runs Command() with a
 * ChildSetup from Setup, which holds the Environment of the folder's user variables, LANG and the
 * session's variables.
 */
#include "tests/desktop/window_program.h"

#include <filesystem>

#include "tests/support/files.h"

namespace tqv::test {

// Any shown override-redirect window of `pid` counts as a menu unless its width is kWindowWidth *
// ratio. At ratio 2, a popup exactly twice the main window's logical width is therefore not
// counted.
bool MenuOpen(XSession& session, pid_t pid, int ratio) {
    for (const auto& w : session.ShownWindowsOf(pid)) {
        if (w.overrideRedirect && w.rect.width != kWindowWidth * ratio)
            return true;
    }
    return false;
}

WindowProgramFolder::WindowProgramFolder(const std::string& sensorLibrary)
    : folder_(std::string(TQV_PORTABLE_DIR) + "/tarquelonvist",
              sensorLibrary.empty() ? std::string(TQV_SCRIPTED_SDK) : sensorLibrary) {
    namespace fs = std::filesystem;
    // The binary keeps its own file name inside App(), beside the copied Resources folder.
    fs::copy_file(TQV_WINDOW_PROGRAM,
                  folder_.App() + "/" + fs::path(TQV_WINDOW_PROGRAM).filename().string());
    // The recursive option copies the whole skin tree, subfolders such as zh_CN included.
    fs::copy(std::string(TQV_PORTABLE_DIR) + "/Resources", folder_.App() + "/Resources",
             fs::copy_options::recursive);
    // create_directories also makes the missing parent levels; the tty class folder is left with
    // no entries.
    fs::create_directories(folder_.Sysfs() + "/class/tty");
    // The fixed readings are written here, so a program started without any WriteScenario call
    // still has a scenario to read.
    WriteScenario(kFixedReadings);
}

void WindowProgramFolder::WriteScenario(const std::string& scenario) const {
    WriteFile(folder_.ScenarioFile(), scenario);
}

void WindowProgramFolder::WriteSettings(int temperatureUnit) const {
    WriteFile(SettingsFile(),
              "[VELKRAN SETTINGS]\n"
              "TEMPERATURE=" +
                  std::to_string(temperatureUnit) +
                  "\n"
                  "ATUO START=0\n"
                  "TFT_CTEMP=1\n"
                  "TFT_CFREQ=0\n"
                  "TFT_CTRPM=0\n"
                  "TFT_CPOWER=0\n"
                  "TFT_CLOAD=0\n"
                  "TFT_GTEMP=0\n"
                  "TFT_GFREQ=0\n"
                  "TFT_GTRPM=0\n"
                  "TFT_GPOWER=0\n"
                  "TFT_GLOAD=0\n"
                  "TFT_OPEN=1\n"
                  "TFT_SPEED=2\n"
                  "TFT_ANIMATION=0\n"
                  "TFT_TURN=0\n");
}

std::map<std::string, std::optional<std::string>> WindowProgramFolder::Environment(
    const std::map<std::string, std::optional<std::string>>& session) const {
    auto env = folder_.UserEnvironment();
    // LANG is set before the session's variables are copied in, so a LANG passed in `session`
    // replaces it.
    env["LANG"] = "C.UTF-8";
    for (const auto& [name, value] : session)
        env[name] = value;
    return env;
}

ChildSetup WindowProgramFolder::Setup(
    const std::map<std::string, std::optional<std::string>>& session,
    const std::string& log) const {
    ChildSetup setup;
    setup.minimalEnvironment = true;
    setup.env = Environment(session);
    // Output and errors go to one file in Root(), so a single read of the log shows both, in the
    // order they were written.
    setup.outputPath = setup.errorPath = folder_.Root() + "/" + log;
    return setup;
}

bool WindowProgramFolder::Start(ChildProcess& process, const std::vector<std::string>& args,
                                const std::map<std::string, std::optional<std::string>>& session,
                                const std::string& log) const {
    return process.Start(Command(), args, Setup(session, log));
}

}  // namespace tqv::test
