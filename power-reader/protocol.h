// What the package power reader and the sensor library say to each other over the reader's local
// stream socket. The library sends the one question; the reader answers with one line and closes
// the connection. Anything else it is sent makes it close the connection without an answer.
//
// The answer holds one field per package zone, separated by single spaces, in the order both
// sides list the zones (see IsPackageZoneFolder): the zone's power in watts with three decimals,
// averaged over the reader's last whole window (at least kWindowUs), or "-" while the zone has
// no value (the first window has not ended, the counter could not be read). A client over its
// share of answers gets "busy" instead.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tqv::power {

// Where the installed socket unit listens; TQV_POWER_READER_SOCKET names another socket (tests,
// a reader run by hand with --listen).
inline constexpr const char* kDefaultSocketPath = "/run/tarquelonvist-power.sock";
inline constexpr const char* kSocketVariable = "TQV_POWER_READER_SOCKET";

inline std::string SocketPath() {
    const char* path = std::getenv(kSocketVariable);
    return path && *path ? std::string(path) : std::string(kDefaultSocketPath);
}

inline constexpr std::string_view kQuestion = "package-power\n";
inline constexpr std::string_view kBusy = "busy\n";

// The shortest time a value is averaged over: the reader never gives a finer one.
inline constexpr std::int64_t kWindowUs = 1000000;

// At most this many zones are served; an answer is never longer than kMaxAnswerBytes.
inline constexpr std::size_t kMaxZones = 16;
inline constexpr std::size_t kMaxAnswerBytes = 512;

// Package zones are the top-level folders "intel-rapl:N" of /sys/class/powercap (not the
// sub-zones "intel-rapl:N:M") whose "name" begins with "package"; both sides list them sorted by
// folder name.
inline bool IsPackageZoneFolder(std::string_view folder) {
    constexpr std::string_view prefix = "intel-rapl:";
    return folder.substr(0, prefix.size()) == prefix &&
           folder.find(':', prefix.size()) == std::string_view::npos;
}
inline bool IsPackageZoneName(std::string_view name) {
    return name.substr(0, 7) == "package";
}

// The answer's fields, or nothing when `answer` is not an answer (busy, malformed, cut short).
inline std::optional<std::vector<std::optional<double>>> ParseAnswer(std::string_view answer) {
    if (answer.empty() || answer.back() != '\n' || answer == kBusy)
        return std::nullopt;
    answer.remove_suffix(1);
    std::vector<std::optional<double>> fields;
    while (!answer.empty()) {
        if (fields.size() == kMaxZones)
            return std::nullopt;
        std::size_t end = answer.find(' ');
        std::string_view field = answer.substr(0, end);
        if (field == "-") {
            fields.emplace_back();
        } else {
            // Digits and at most one point, read whatever the locale: from_chars would also take
            // signs, exponents and "inf".
            bool point = false;
            bool digit = false;
            for (char c : field) {
                if (c == '.' && !point) {
                    point = true;
                } else if (c >= '0' && c <= '9') {
                    digit = true;
                } else {
                    return std::nullopt;
                }
            }
            double watts = 0.0;
            auto [end_, ec] = std::from_chars(field.data(), field.data() + field.size(), watts);
            if (!digit || ec != std::errc() || end_ != field.data() + field.size())
                return std::nullopt;
            fields.emplace_back(watts);
        }
        if (end == std::string_view::npos)
            break;
        answer.remove_prefix(end + 1);
        if (answer.empty())
            return std::nullopt;  // a trailing space
    }
    return fields;
}

}  // namespace tqv::power
