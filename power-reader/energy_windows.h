// The package energy counters and the windows their power is averaged over. The counters are
// sampled when a window ends, never more often: a window ends at the first Tick at least
// kWindowUs after it began, so however often Tick is called, no value covers less than that.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tqv::power {

class PackageEnergy {
  public:
    // Lists the package zones of `powercapFolder` (/sys/class/powercap) and opens their
    // counters, which stay open. A zone whose counter cannot be opened answers "-".
    explicit PackageEnergy(const std::string& powercapFolder);
    ~PackageEnergy();
    PackageEnergy(const PackageEnergy&) = delete;
    PackageEnergy& operator=(const PackageEnergy&) = delete;

    // The first call takes the samples the first window starts from; a later one at least
    // kWindowUs after the current window began ends it (its power worked out, the next window
    // begun) and returns true; any other call does nothing.
    bool Tick(std::int64_t nowUs);

    // The answer line: one field per zone, the last ended window's power, or "-".
    std::string Answer() const;

    std::size_t ZoneCount() const { return zones_.size(); }
    // How many zones' counters could be opened.
    std::size_t ReadableZones() const;

  private:
    struct Zone {
        int fd = -1;
        std::uint64_t maxRange = 0;  // the counter starts again at 0 after this
        std::optional<std::uint64_t> last;
        std::optional<double> watts;
    };
    std::optional<std::uint64_t> ReadCounter(const Zone& zone) const;

    std::vector<Zone> zones_;
    std::optional<std::int64_t> windowBeganUs_;
};

// The energy between two samples of a counter that starts again at 0 after `maxRange`; nothing
// when a later sample below the earlier one cannot be explained by one such wrap.
std::optional<std::uint64_t> EnergyBetween(std::uint64_t earlier, std::uint64_t later,
                                           std::uint64_t maxRange);

}  // namespace tqv::power
