#include "power-reader/energy_windows.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "power-reader/protocol.h"

namespace tqv::power {
namespace {

// A small attribute file's content, at most 63 bytes.
std::optional<std::string> ReadAttribute(int fd) {
    char buffer[64];
    ssize_t got;
    do {
        got = ::pread(fd, buffer, sizeof buffer - 1, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(got));
}

int OpenAttribute(const std::string& path) {
    // O_NONBLOCK: a fifo in place of an attribute must never block.
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

std::optional<std::uint64_t> ParseCounter(const std::string& text) {
    std::size_t end = text.find_last_not_of(" \t\n");
    if (end == std::string::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    auto [stop, ec] = std::from_chars(text.data(), text.data() + end + 1, value);
    if (ec != std::errc() || stop != text.data() + end + 1)
        return std::nullopt;
    return value;
}

std::optional<std::string> ReadFileOnce(const std::string& path) {
    int fd = OpenAttribute(path);
    if (fd < 0)
        return std::nullopt;
    auto text = ReadAttribute(fd);
    ::close(fd);
    return text;
}

std::vector<std::string> PackageZoneFolders(const std::string& powercapFolder) {
    std::vector<std::string> folders;
    DIR* dir = ::opendir(powercapFolder.c_str());
    if (!dir)
        return folders;
    while (dirent* entry = ::readdir(dir)) {
        if (IsPackageZoneFolder(entry->d_name))
            folders.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(folders.begin(), folders.end());
    return folders;
}

}  // namespace

std::optional<std::uint64_t> EnergyBetween(std::uint64_t earlier, std::uint64_t later,
                                           std::uint64_t maxRange) {
    if (later >= earlier)
        return later - earlier;
    if (maxRange == 0 || earlier > maxRange)
        return std::nullopt;
    return (maxRange - earlier) + later;
}

PackageEnergy::PackageEnergy(const std::string& powercapFolder) {
    for (const std::string& folder : PackageZoneFolders(powercapFolder)) {
        if (zones_.size() == kMaxZones)
            break;
        std::string zonePath = powercapFolder + "/" + folder + "/";
        auto name = ReadFileOnce(zonePath + "name");
        if (!name || !IsPackageZoneName(*name))
            continue;
        Zone zone;
        zone.fd = OpenAttribute(zonePath + "energy_uj");
        if (auto range = ReadFileOnce(zonePath + "max_energy_range_uj")) {
            zone.maxRange = ParseCounter(*range).value_or(0);
        }
        zones_.push_back(zone);
    }
}

PackageEnergy::~PackageEnergy() {
    for (Zone& zone : zones_) {
        if (zone.fd >= 0)
            ::close(zone.fd);
    }
}

std::size_t PackageEnergy::ReadableZones() const {
    return static_cast<std::size_t>(
        std::count_if(zones_.begin(), zones_.end(), [](const Zone& z) { return z.fd >= 0; }));
}

std::optional<std::uint64_t> PackageEnergy::ReadCounter(const Zone& zone) const {
    if (zone.fd < 0)
        return std::nullopt;
    auto text = ReadAttribute(zone.fd);
    return text ? ParseCounter(*text) : std::nullopt;
}

bool PackageEnergy::Tick(std::int64_t nowUs) {
    if (!windowBeganUs_) {
        for (Zone& zone : zones_)
            zone.last = ReadCounter(zone);
        windowBeganUs_ = nowUs;
        return false;
    }
    const std::int64_t elapsedUs = nowUs - *windowBeganUs_;
    if (elapsedUs < kWindowUs)
        return false;
    for (Zone& zone : zones_) {
        auto now = ReadCounter(zone);
        zone.watts.reset();
        if (zone.last && now) {
            if (auto energy = EnergyBetween(*zone.last, *now, zone.maxRange)) {
                // µJ per µs is W.
                zone.watts = static_cast<double>(*energy) / static_cast<double>(elapsedUs);
            }
        }
        zone.last = now;
    }
    windowBeganUs_ = nowUs;
    return true;
}

std::string PackageEnergy::Answer() const {
    std::string answer;
    for (const Zone& zone : zones_) {
        if (!answer.empty())
            answer += ' ';
        if (!zone.watts) {
            answer += '-';
            continue;
        }
        char field[32];
        auto [end, ec] =
            std::to_chars(field, field + sizeof field, *zone.watts, std::chars_format::fixed, 3);
        if (ec != std::errc()) {
            answer += '-';
            continue;
        }
        answer.append(field, end);
    }
    answer += '\n';
    return answer;
}

}  // namespace tqv::power
