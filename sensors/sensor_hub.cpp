// The hub's binding to the sensor library, and the live readings.
#include "sensors/sensor_hub.h"

#include "platform/diagnostics.h"

namespace tqv {

SensorHub::SensorHub() = default;

SensorHub::~SensorHub() {
    Release();
}

const CPUIDSDK& SensorHub::Sdk() const {
    // Unbound, every operation is missing and gives its fall-back.
    static const CPUIDSDK unbound;
    return sdk_ ? *sdk_ : unbound;
}

void SensorHub::Release() {
    if (sdk_) {
        sdk_->SdkStop();
        sdk_->SdkDestroy();
        sdk_.reset();
    }
    library_.Unload();
}

bool SensorHub::BindSdk(const std::string& folder, const std::string& fileName) {
    if (fileName.empty())
        return false;
    Release();
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    path += fileName;
    // Only ever a path: a bare name would make the loader search the library path.
    if (path.find('/') == std::string::npos)
        return false;
    if (!library_.Load(path)) {
        // Every reading then stays at zero; whoever reads the output learns why.
        if (library_.missing()) {
            platform::Diagnostic("sensor library " + path + " is missing (" + library_.error() +
                                 "); the readings stay at zero");
        } else {
            platform::Diagnostic("sensor library " + path + " refused (" + library_.error() +
                                 "); the readings stay at zero");
        }
        return false;
    }

    sdk_ = std::make_unique<CPUIDSDK>();
    const auto query = reinterpret_cast<SdkQueryInterfaceFn>(library_.Symbol(SDK_ENTRY_POINT_NAME));
    if (query == nullptr) {
        platform::Diagnostic("sensor library " + path + " has no entry point " +
                             SDK_ENTRY_POINT_NAME + "; the readings stay at zero");
    }
    sdk_->FillEntries(query);
    sdk_->SdkCreate();
    sdk_->SdkStart(folder, fileName);
    sdk_->SdkPostInit();
    sdk_->SdkUpdate();
    return true;
}

void SensorHub::RefreshReadings(std::int32_t kind) {
    const CPUIDSDK& sdk = Sdk();
    sdk.SdkUpdate();
    for (std::int32_t i = 0; i < deviceCount; ++i) {
        std::optional<std::int32_t> total = sdk.SdkSensorTotal(i, kind);
        if (!total || *total <= 0)
            continue;
        std::optional<float> value = sdk.SdkSensorRead(i, 0, kind);
        std::optional<std::int32_t> deviceKind = sdk.SdkDeviceKind(i);
        if (!deviceKind)
            continue;
        // A failed read keeps the field's previous value.
        if (!value)
            continue;

        float* field = nullptr;
        SensorReadings& r = readings;
        if (*deviceKind == SDK_DEVICE_PROCESSOR) {
            switch (kind) {
                case SDK_SENSOR_TEMPERATURE:
                    field = &r.cpuTempC;
                    break;
                case SDK_SENSOR_CLOCK:
                    field = &r.cpuClockMhz;
                    break;
                case SDK_SENSOR_POWER:
                    field = &r.cpuPowerW;
                    break;
                case SDK_SENSOR_LOAD:
                    field = &r.cpuLoadPct;
                    break;
                default:
                    break;
            }
        } else if (*deviceKind == SDK_DEVICE_MAINBOARD) {
            // The processor's fan is the mainboard's first fan, never the processor device's.
            if (kind == SDK_SENSOR_FAN)
                field = &r.cpuFanRpm;
        } else if (*deviceKind == SDK_DEVICE_GRAPHICS) {
            switch (kind) {
                case SDK_SENSOR_TEMPERATURE:
                    field = &r.gpuTempC;
                    break;
                case SDK_SENSOR_CLOCK:
                    field = &r.gpuClockMhz;
                    break;
                case SDK_SENSOR_FAN:
                    field = &r.gpuFanRpm;
                    break;
                case SDK_SENSOR_POWER:
                    field = &r.gpuPowerW;
                    break;
                case SDK_SENSOR_LOAD:
                    field = &r.gpuLoadPct;
                    break;
                default:
                    break;
            }
        }
        if (!field)
            continue;
        *field = *value;
        // A processor temperature of exactly 0.0 means no reading: the second source stands in
        // (-1.0 when that is missing too). NaN compares unequal and is kept as read.
        if (field == &r.cpuTempC && *value == 0.0f)
            r.cpuTempC = sdk.SdkCpuTemp(0);
    }
}

}  // namespace tqv
