// The hardware inventory: the sensor library's devices and memory, the system's network card,
// version and sound cards, and the lines they are written as.
#include <cstdio>
#include <exception>
#include <limits>
#include <mutex>

#include "platform/system_info.h"
#include "sensors/sensor_hub.h"
#include "sensors/sensor_text.h"

namespace tqv {
namespace {

template <typename Step>
void RunStep(Step step) {
    // A step that throws (an allocation failure, a file system error) ends alone; the next
    // step still runs.
    try {
        step();
    } catch (const std::exception&) {
    }
}

}  // namespace

void SensorHub::CollectInventory() {
    boardName.clear();
    cpuName.clear();
    ramText.clear();
    gpuName.clear();
    networkName.clear();
    osVersion.clear();
    drives.clear();
    soundCards.clear();

    RunStep([this] { CollectDevices(); });
    RunStep([this] { FindCandidates(); });
    RunStep([this] {
        // The card the GPU values come from by default names the graphics card, so that the
        // information page and the monitor page speak of the same one on a machine with two.
        std::lock_guard lock(choiceMutex_);
        if (!choosable_)
            return;
        for (std::size_t value = 5; value < 10; ++value) {
            const std::vector<SensorCandidate>& candidates = values_[value].candidates;
            if (!candidates.empty() && !candidates.front().device.empty()) {
                gpuName = candidates.front().device;
                return;
            }
        }
    });
    RunStep([this] { CollectMemory(); });
    RunStep([this] {
        networkName =
            CutToBytes(platform::NetworkAdapterDescription().c_str(), kTextBufferBytes - 1);
    });
    RunStep([this] {
        platform::OsVersionFacts facts = platform::ReadOsVersionFacts();
        osVersion = FormatOsVersion(CutToCharacters(facts.productName, kSystemTextCharacters),
                                    CutToCharacters(facts.displayVersion, kSystemTextCharacters),
                                    CutToCharacters(facts.currentBuild, kSystemTextCharacters));
    });
    RunStep([this] { soundCards = platform::SoundCardNames(); });
}

void SensorHub::CollectDevices() {
    const CPUIDSDK& sdk = Sdk();
    deviceCount = sdk.SdkDeviceTotal();
    for (std::int32_t i = 0; i < deviceCount; ++i) {
        std::string name;
        std::optional<std::int32_t> sensors = sdk.SdkSensorTotal(i, SDK_SENSOR_ANY);
        if (!sensors || *sensors <= 0)
            continue;  // a device without sensors is not listed
        std::int32_t kind = sdk.SdkDeviceKind(i).value_or(-1);
        if (auto label = sdk.SdkDeviceLabel(i))
            name = std::move(*label);
        switch (kind) {
            case SDK_DEVICE_PROCESSOR:
                cpuName = name;
                break;
            case SDK_DEVICE_GRAPHICS:
                gpuName = name;
                break;
            case SDK_DEVICE_MAINBOARD:
                boardName = name;
                break;
            case SDK_DEVICE_DRIVE:
                drives.push_back(name);
                break;
            default:
                break;
        }
    }
}

void SensorHub::CollectMemory() {
    const CPUIDSDK& sdk = Sdk();
    std::int32_t megabytes = sdk.SdkMemMegabytes();
    std::int32_t kind = sdk.SdkMemKind();
    ramText = FormatMemoryLine(sdk.SdkMemText(0), megabytes, kind);
}

std::string FormatMemoryLine(const std::string& text, std::int32_t megabytes, std::int32_t kind) {
    std::string line = text;
    char part[32];
    if (megabytes != -1) {
        if (megabytes > 1024 && megabytes % 1024 == 0) {
            std::snprintf(part, sizeof part, " %d GB", static_cast<int>(megabytes / 1024));
        } else {
            std::snprintf(part, sizeof part, " %d MB", static_cast<int>(megabytes));
        }
        line += part;
    }
    if (kind == SDK_MEM_DDR3) {
        line += " DDR3";
    } else if (kind == SDK_MEM_DDR4 || kind == SDK_MEM_DDR4_ALT) {
        line += " DDR4";
    }
    return line;
}

std::int64_t LeadingNumber(const std::string& text) {
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10) {
            return std::numeric_limits<std::int64_t>::max();
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string FormatOsVersion(const std::string& productName, const std::string& displayVersion,
                            const std::string& currentBuild) {
    std::string line = productName + "\t" + displayVersion;
    if (LeadingNumber(currentBuild) >= 22000) {
        for (std::size_t at = line.find("10"); at != std::string::npos;
             at = line.find("10", at + 2))
            line[at + 1] = '1';
    }
    return line;
}

}  // namespace tqv
