// The one owner of the sensor library binding, the live readings and the hardware inventory.
//
// The sensor library is a shared object loaded at run time from the executable's folder. It
// exports one entry point, QueryInterface, that hands out its operations by 32-bit id
// (sdk/sdk_interface.h). Every operation may be missing; each has a fixed fall-back, so the hub
// is safe to use when the library is absent, fails to load or lacks the entry point: the readings
// then are absent (NaN) and the library's part of the inventory stays empty.
//
// BindSdk and CollectInventory run once on the user-interface thread during start-up; from then
// on RefreshReadings runs only on the monitor worker thread, which is also the only reader of
// `readings`. No lock is taken.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "sdk/sdk_interface.h"
#include "sensors/sdk_binding.h"
#include "settings/readings.h"

namespace tqv {

// The sensors that could serve one of the ten values, and the one that does.
struct SensorCandidate {
    std::string id;      // "driver/device path/label"; empty when the library names none
    std::string name;    // the sensor's name
    std::string device;  // the name of the device it sits on
};

struct ValueSensors {
    std::vector<SensorCandidate> candidates;  // in the library's order of preference
    int chosen = -1;                          // the one read; -1 when there is none
    bool chosenByUser = false;                // named in the settings file
    std::string reason;                       // why the chosen one
};

class SensorHub {
  public:
    SensorHub();
    ~SensorHub();
    SensorHub(const SensorHub&) = delete;
    SensorHub& operator=(const SensorHub&) = delete;

    // Loads folder + fileName, fills the operation table, creates and starts the instance (with
    // the folder and file name and 0x7FFFFFFF), then runs its post-initialisation and one update.
    // An empty file name does nothing. True when the library was loaded; a library without
    // QueryInterface still counts as loaded, with every operation missing. A second call
    // releases the first binding before it binds again.
    bool BindSdk(const std::string& folder, const std::string& fileName);
    bool IsBound() const { return sdk_ != nullptr; }

    // Gathers the inventory once: the library's devices (which also sets deviceCount) and
    // memory, then the network card, the system version and the sound cards from the system.
    // Each step fails alone and silently, leaving its members empty.
    void CollectInventory();

    // Brings the two fields of one sensor kind (0x2000, 0x3000, 0x5000, 0xE000 or 0xF000) up to
    // date. Another kind updates no field.
    void RefreshReadings(std::int32_t kind);

    // The fields of `readings` (bit i for the i-th field in declaration order, cpuTempC first)
    // that the last refresh of their kind gave no value: no sensor feeds them, or its read
    // failed. All ten until the first refresh. Readable from any thread.
    static constexpr std::uint16_t kAllFields = 0x3FF;
    std::uint16_t MissingFields() const {
        return static_cast<std::uint16_t>(~found_.load(std::memory_order_relaxed) & kAllFields);
    }

    // The sensor ids the settings file names for the ten values (empty: the library's default),
    // taken from CollectInventory on. An id that is not among the value's candidates leaves
    // the default, and one line on standard error says so (once per id and run).
    void SetWantedSensors(const std::array<std::string, 10>& ids);
    // The user's choice for value `value` (0 to 9, the fields' order), from any thread: read
    // from the next refresh of its kind on. An empty id goes back to the default.
    void WantSensor(std::size_t value, const std::string& id);
    // Each value's candidates and choice, as collected (and found again by Rescan); from any
    // thread.
    std::array<ValueSensors, 10> Candidates() const;
    // Whether the library names its candidates, so that one can be chosen.
    bool CanChooseSensors() const;

    // Looks for the sensors again: the library is stopped and started, so it finds the machine
    // afresh (a graphics driver, a hwmon chip or NVML that came after the start, a sensor whose
    // device went away), and deviceCount is counted again. A field that no sensor feeds
    // afterwards is absent (NaN); the others keep their value until the next refresh. The inventory
    // stays as collected. On the refreshing thread only; nothing when the library is not bound.
    void Rescan();
    // Rescans so far, from any thread; for tests and diagnostics.
    std::uint64_t RescanCount() const { return rescans_.load(std::memory_order_relaxed); }

    // Library devices, 0 until CollectInventory; -1 when the library cannot count them. Counted
    // again by Rescan.
    std::int32_t deviceCount = 0;

    // The inventory, UTF-8, empty until collected.
    std::string boardName;
    std::string cpuName;
    std::string ramText;
    std::string gpuName;
    std::string networkName;
    std::string osVersion;
    std::vector<std::string> drives;
    std::vector<std::string> soundCards;

    SensorReadings readings;

  private:
    const CPUIDSDK& Sdk() const;
    void Release();

    void CollectDevices();
    void CollectMemory();

    // Where a candidate is read.
    struct Place {
        std::int32_t device = -1;
        std::int32_t sensor = -1;
    };
    // Asks the library for the candidates (or, from a library that lists none, for what it can
    // tell) and chooses among them; on the refreshing thread.
    void FindCandidates();
    // Chooses value `value`'s sensor among its candidates; under choiceMutex_.
    void Choose(std::size_t value);
    // The refresh of one kind through the chosen sensors.
    void RefreshChosen(std::int32_t kind);
    // Stores a value read for field `index` (0 to 9), within the kind's bounds or absent; true
    // when the field got a value.
    bool StoreReading(int index, float value, ReadingKind bounds);

    platform::DynamicLibrary library_;
    std::unique_ptr<CPUIDSDK> sdk_;
    std::string folder_;
    std::string fileName_;
    std::atomic<std::uint16_t> found_{0};

    // The candidates and the choices, shared with the user-interface thread.
    mutable std::mutex choiceMutex_;
    std::array<ValueSensors, 10> values_;
    std::array<std::vector<Place>, 10> places_;  // parallel to each value's candidates
    std::array<std::string, 10> wanted_;
    std::vector<std::string> reported_;  // ids already said to be missing
    bool listed_ = false;                // candidates asked for at least once
    bool choosable_ = false;             // the library names its candidates
    std::atomic<bool> plansChanged_{false};
    // The refreshing thread's copy: per value, the places to read in order (the chosen one,
    // then, for a default choice, the first sensor of each other device as a stand-in when it
    // gives nothing).
    std::array<std::vector<Place>, 10> plans_;
    bool throughCandidates_ = false;
    std::atomic<std::uint64_t> rescans_{0};
};

// The memory line: the text, then " N GB" (size above 1024 and a whole multiple of 1024) or
// " N MB" (no size part for -1), then " DDR3" (9) or " DDR4" (10, 11).
std::string FormatMemoryLine(const std::string& text, std::int32_t megabytes, std::int32_t kind);

// The system version line: product, a tab, version; from build 22000 on every "10" in it reads
// "11".
std::string FormatOsVersion(const std::string& productName, const std::string& displayVersion,
                            const std::string& currentBuild);

// The leading decimal digits of `text` as a number (0 when there are none; saturates).
std::int64_t LeadingNumber(const std::string& text);

}  // namespace tqv
