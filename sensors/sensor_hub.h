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
#include <optional>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "sdk/sdk_interface.h"
#include "sensors/sdk_binding.h"
#include "settings/readings.h"

namespace tqv {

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

    platform::DynamicLibrary library_;
    std::unique_ptr<CPUIDSDK> sdk_;
    std::string folder_;
    std::string fileName_;
    std::atomic<std::uint16_t> found_{0};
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
