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
                                 "); every reading is absent");
        } else {
            platform::Diagnostic("sensor library " + path + " refused (" + library_.error() +
                                 "); every reading is absent");
        }
        return false;
    }

    sdk_ = std::make_unique<CPUIDSDK>();
    const auto query = reinterpret_cast<SdkQueryInterfaceFn>(library_.Symbol(SDK_ENTRY_POINT_NAME));
    if (query == nullptr) {
        platform::Diagnostic("sensor library " + path + " has no entry point " +
                             SDK_ENTRY_POINT_NAME + "; every reading is absent");
    }
    sdk_->FillEntries(query);
    sdk_->SdkCreate();
    sdk_->SdkStart(folder, fileName);
    sdk_->SdkPostInit();
    sdk_->SdkUpdate();
    return true;
}

namespace {

// The field fed by sensors of `kind` on devices of `deviceKind`; null for any other pair.
float* FieldFor(SensorReadings& r, std::int32_t deviceKind, std::int32_t kind) {
    if (deviceKind == SDK_DEVICE_PROCESSOR) {
        switch (kind) {
            case SDK_SENSOR_TEMPERATURE:
                return &r.cpuTempC;
            case SDK_SENSOR_CLOCK:
                return &r.cpuClockMhz;
            case SDK_SENSOR_POWER:
                return &r.cpuPowerW;
            case SDK_SENSOR_LOAD:
                return &r.cpuLoadPct;
            default:
                return nullptr;
        }
    }
    // The processor's fan is the mainboard's first fan, never the processor device's.
    if (deviceKind == SDK_DEVICE_MAINBOARD)
        return kind == SDK_SENSOR_FAN ? &r.cpuFanRpm : nullptr;
    if (deviceKind == SDK_DEVICE_GRAPHICS) {
        switch (kind) {
            case SDK_SENSOR_TEMPERATURE:
                return &r.gpuTempC;
            case SDK_SENSOR_CLOCK:
                return &r.gpuClockMhz;
            case SDK_SENSOR_FAN:
                return &r.gpuFanRpm;
            case SDK_SENSOR_POWER:
                return &r.gpuPowerW;
            case SDK_SENSOR_LOAD:
                return &r.gpuLoadPct;
            default:
                return nullptr;
        }
    }
    return nullptr;
}

// For one sensor kind: the processor's field (fed by the mainboard for fans), the graphics card's
// field and the kind's sane bounds.
struct KindFields {
    float SensorReadings::*cpu;
    float SensorReadings::*gpu;
    ReadingKind reading;
};

const KindFields* FieldsOfKind(std::int32_t kind) {
    static constexpr KindFields kTemperature{&SensorReadings::cpuTempC, &SensorReadings::gpuTempC,
                                             ReadingKind::Temperature};
    static constexpr KindFields kClock{&SensorReadings::cpuClockMhz, &SensorReadings::gpuClockMhz,
                                       ReadingKind::Clock};
    static constexpr KindFields kFan{&SensorReadings::cpuFanRpm, &SensorReadings::gpuFanRpm,
                                     ReadingKind::Fan};
    static constexpr KindFields kPower{&SensorReadings::cpuPowerW, &SensorReadings::gpuPowerW,
                                       ReadingKind::Power};
    static constexpr KindFields kLoad{&SensorReadings::cpuLoadPct, &SensorReadings::gpuLoadPct,
                                      ReadingKind::Load};
    switch (kind) {
        case SDK_SENSOR_TEMPERATURE:
            return &kTemperature;
        case SDK_SENSOR_CLOCK:
            return &kClock;
        case SDK_SENSOR_FAN:
            return &kFan;
        case SDK_SENSOR_POWER:
            return &kPower;
        case SDK_SENSOR_LOAD:
            return &kLoad;
        default:
            return nullptr;
    }
}

}  // namespace

void SensorHub::RefreshReadings(std::int32_t kind) {
    const CPUIDSDK& sdk = Sdk();
    sdk.SdkUpdate();
    const KindFields* fields = FieldsOfKind(kind);
    if (!fields)
        return;
    SensorReadings& r = readings;
    // Whether some device carries a sensor for each of the kind's two fields; the other is
    // absent.
    bool cpuFound = false;
    bool gpuFound = false;
    for (std::int32_t i = 0; i < deviceCount; ++i) {
        std::optional<std::int32_t> total = sdk.SdkSensorTotal(i, kind);
        if (!total || *total <= 0)
            continue;
        std::optional<float> value = sdk.SdkSensorRead(i, 0, kind);
        std::optional<std::int32_t> deviceKind = sdk.SdkDeviceKind(i);
        if (!deviceKind)
            continue;
        float* field = FieldFor(r, *deviceKind, kind);
        if (!field)
            continue;
        const bool gpu = field == &(r.*fields->gpu);
        (gpu ? gpuFound : cpuFound) = true;
        // A failed read keeps the field's previous value.
        if (!value)
            continue;
        float stored = *value;
        // A processor temperature of exactly 0.0 means no reading: the second source stands in;
        // its -1.0 (or its absence) means it has none either.
        if (field == &r.cpuTempC && stored == 0.0f) {
            stored = sdk.SdkCpuTemp(0);
            if (stored == -1.0f)
                stored = kAbsentReading;
        }
        *field = SaneReading(fields->reading, stored);
    }
    if (!cpuFound)
        r.*fields->cpu = kAbsentReading;
    if (!gpuFound)
        r.*fields->gpu = kAbsentReading;
}

}  // namespace tqv
