#include "tests/monitor/headless_fixture.h"

#include <filesystem>

#include "tests/support/files.h"

namespace tqv::test {

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

bool IsShow(const std::string& line) {
    return line.find("cmd=show") != std::string::npos;
}

void HeadlessFixture::MakePortableFolder(const std::string& library, const std::string& scenario) {
    folder_ =
        std::make_unique<PortableFolder>(std::string(TQV_PORTABLE_DIR) + "/tarquelonvist", library);
    std::filesystem::create_directories(folder_->Sysfs() + "/class/tty");
    WriteFile(folder_->ScenarioFile(), scenario);
    hidLog_ = folder_->Root() + "/hid.log";
    output_ = folder_->Root() + "/output.log";
}

std::map<std::string, std::optional<std::string>> HeadlessFixture::Environment(
    bool hidOpens) const {
    auto env = folder_->UserEnvironment();
    env["LD_PRELOAD"] = TQV_HIDAPI_PRELOAD;
    env["TQV_FAKE_HIDAPI_LOG"] = hidLog_;
    env["TQV_FAKE_HIDAPI_OPEN"] = hidOpens ? "1" : "0";
    // Never the machine's own system bus: no bus at all, unless a test brings one of its own.
    env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + folder_->Root() + "/no-system-bus";
    // The sanitizer runtime need not come first when the hidapi stand-in is preloaded.
    env["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=1";
    return env;
}

bool HeadlessFixture::StartMonitorWith(ChildProcess& process, const std::vector<std::string>& ports,
                                       ChildSetup setup, std::vector<std::string> args) {
    for (const auto& p : ports)
        args.insert(args.end(), {"--port", p});
    setup.minimalEnvironment = true;
    return process.Start(folder_->Executable(), args, setup);
}

}  // namespace tqv::test
