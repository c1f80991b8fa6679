// Test fixture: the real `tarquelonvist` in a portable folder for its headless mode. No serial
// port of this machine is ever looked at (the folder's sysfs tree has an empty tty class), a
// hidapi stand-in is preloaded for the HID display, and what the program writes goes to one file.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/portable_folder.h"

namespace tqv::test {

double Seconds(std::chrono::steady_clock::duration d);

// Whether an emulator line is a frame with a value to show.
bool IsShow(const std::string& line);

class HeadlessFixture : public ::testing::Test {
  protected:
    // A new folder with `library` as its sensor library (empty: none), the scripted library's
    // readings `scenario`, and no settings file.
    void MakePortableFolder(const std::string& library, const std::string& scenario);

    // The folder's user, and the hidapi stand-in logging to hidLog_; it opens the HID display
    // when `hidOpens`.
    std::map<std::string, std::optional<std::string>> Environment(bool hidOpens) const;

    // Starts the program with `args` and a --port for each of `ports`, from a minimal environment
    // with `setup`'s changes, its output where `setup` says.
    bool StartMonitorWith(ChildProcess& process, const std::vector<std::string>& ports,
                          ChildSetup setup, std::vector<std::string> args = {"--headless"});

    std::unique_ptr<PortableFolder> folder_;
    std::string hidLog_;  // the hidapi stand-in's log
    std::string output_;  // the program's output and errors
};

}  // namespace tqv::test
