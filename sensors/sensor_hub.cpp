// The hub's binding to the sensor library, and the live readings.
#include "sensors/sensor_hub.h"

#include <algorithm>
#include <cmath>

#include "platform/diagnostics.h"
#include "settings/app_settings.h"

namespace tqv {

SensorHub::SensorHub() = default;

SensorHub::~SensorHub() {
    // Release stops and destroys the instance before the library is unloaded, because those calls
    // go through pointers into the loaded library.
    Release();
}

const CPUIDSDK& SensorHub::Sdk() const {
    // Unbound, every operation is missing and gives its fall-back.
    static const CPUIDSDK unbound;
    // `unbound` has every entry null, so callers can use any helper without first checking `sdk_`.
    return sdk_ ? *sdk_ : unbound;
}

void SensorHub::Release() {
    // The order matters: stop and destroy call into the library, so they must run before Unload.
    // Resetting `sdk_` turns IsBound false. When nothing is bound, only the unload step runs.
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
    // The parts are joined with one slash: "/opt/app" and "a.so" give "/opt/app/a.so", and
    // "/opt/app/" gains no second slash. An empty folder leaves the bare name, which the next
    // check rejects.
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

    // `sdk_` is created before the entry point is looked up. A library without QueryInterface is
    // therefore still bound, just with every entry null.
    sdk_ = std::make_unique<CPUIDSDK>();
    folder_ = folder;
    fileName_ = fileName;
    const auto query = reinterpret_cast<SdkQueryInterfaceFn>(library_.Symbol(SDK_ENTRY_POINT_NAME));
    if (query == nullptr) {
        platform::Diagnostic("sensor library " + path + " has no entry point " +
                             SDK_ENTRY_POINT_NAME + "; every reading is absent");
    }
    // The steps run in this order: fill the table, then create (which sets `handle`), then start,
    // post-init and one update. Each step after create passes that handle.
    sdk_->FillEntries(query);
    sdk_->SdkCreate();
    sdk_->SdkStart(folder, fileName);
    sdk_->SdkPostInit();
    sdk_->SdkUpdate();
    return true;
}

namespace {

// The field of `readings` that sensor `kind` of a device of `deviceKind` feeds, as its index in
// declaration order; -1 for none.
int FieldIndex(std::int32_t deviceKind, std::int32_t kind) {
    if (deviceKind == SDK_DEVICE_PROCESSOR) {
        switch (kind) {
            case SDK_SENSOR_TEMPERATURE:
                return 0;
            case SDK_SENSOR_CLOCK:
                return 1;
            case SDK_SENSOR_POWER:
                return 3;
            case SDK_SENSOR_LOAD:
                return 4;
            default:
                return -1;
        }
    }
    // The processor's fan is the mainboard's first fan, never the processor device's.
    if (deviceKind == SDK_DEVICE_MAINBOARD)
        return kind == SDK_SENSOR_FAN ? 2 : -1;
    if (deviceKind == SDK_DEVICE_GRAPHICS) {
        switch (kind) {
            case SDK_SENSOR_TEMPERATURE:
                return 5;
            case SDK_SENSOR_CLOCK:
                return 6;
            case SDK_SENSOR_FAN:
                return 7;
            case SDK_SENSOR_POWER:
                return 8;
            case SDK_SENSOR_LOAD:
                return 9;
            default:
                return -1;
        }
    }
    return -1;
}

// Returns the field by reference so callers can write to it. The index order matches FieldIndex.
// Any index other than 0 to 8 lands on gpuLoadPct.
float& FieldAt(SensorReadings& r, int index) {
    switch (index) {
        case 0:
            return r.cpuTempC;
        case 1:
            return r.cpuClockMhz;
        case 2:
            return r.cpuFanRpm;
        case 3:
            return r.cpuPowerW;
        case 4:
            return r.cpuLoadPct;
        case 5:
            return r.gpuTempC;
        case 6:
            return r.gpuClockMhz;
        case 7:
            return r.gpuFanRpm;
        case 8:
            return r.gpuPowerW;
        default:
            return r.gpuLoadPct;
    }
}

// The fields of one sensor kind, as bits.
std::uint16_t FieldsOfKind(std::int32_t kind) {
    // For SDK_SENSOR_FAN the processor gives -1, the mainboard 2 and graphics 7, so the result is
    // (1<<2)|(1<<7) = 0x84. Temperature gives bits 0 and 5, which is 0x21.
    std::uint16_t bits = 0;
    for (std::int32_t device : {SDK_DEVICE_PROCESSOR, SDK_DEVICE_MAINBOARD, SDK_DEVICE_GRAPHICS}) {
        const int index = FieldIndex(device, kind);
        if (index >= 0)
            bits = static_cast<std::uint16_t>(bits | (1u << index));
    }
    return bits;
}

// The sane bounds a sensor of `kind` is held to.
ReadingKind ReadingKindOf(std::int32_t kind) {
    switch (kind) {
        case SDK_SENSOR_TEMPERATURE:
            return ReadingKind::Temperature;
        case SDK_SENSOR_CLOCK:
            return ReadingKind::Clock;
        case SDK_SENSOR_FAN:
            return ReadingKind::Fan;
        case SDK_SENSOR_POWER:
            return ReadingKind::Power;
        default:
            return ReadingKind::Load;
    }
}

// The sensor kind of value `value`: temperature, clock, fan, power, load for the CPU, then the
// same for the GPU.
std::int32_t KindOfValue(std::size_t value) {
    static constexpr std::int32_t kKinds[5] = {SDK_SENSOR_TEMPERATURE, SDK_SENSOR_CLOCK,
                                               SDK_SENSOR_FAN, SDK_SENSOR_POWER, SDK_SENSOR_LOAD};
    // Values 2 and 7 both give 2 and so fan; DeviceKindOfValue then sends 2 to the mainboard and 7
    // to graphics, as FieldIndex does.
    return kKinds[value % 5];
}

// The device kind value `value` comes from.
std::int32_t DeviceKindOfValue(std::size_t value) {
    if (value == 2)
        return SDK_DEVICE_MAINBOARD;
    return value < 5 ? SDK_DEVICE_PROCESSOR : SDK_DEVICE_GRAPHICS;
}

// The label part of a candidate's id, "driver/place/label".
std::string LabelOfId(const std::string& id) {
    // The search for the second slash starts just past the first one. "hw/pci0/fan1" gives "fan1".
    // With no slash, npos + 1 wraps to 0, the search fails, and the whole id is returned.
    const std::size_t slash = id.find('/', id.find('/') + 1);
    return slash == std::string::npos ? id : id.substr(slash + 1);
}

}  // namespace

void SensorHub::SetWantedSensors(const std::array<std::string, 10>& ids) {
    std::lock_guard lock(choiceMutex_);
    wanted_ = ids;
    // Before the first listing the ids are only stored; FindCandidates applies them once
    // candidates exist. After that, every value is chosen again, and the flag makes the refreshing
    // thread rebuild its plans.
    if (!listed_)
        return;
    for (std::size_t value = 0; value < 10; ++value)
        Choose(value);
    plansChanged_.store(true, std::memory_order_release);
}

void SensorHub::WantSensor(std::size_t value, const std::string& id) {
    // A value outside 0 to 9 is ignored without a message.
    if (value >= 10)
        return;
    std::lock_guard lock(choiceMutex_);
    wanted_[value] = id;
    if (!listed_)
        return;
    Choose(value);
    plansChanged_.store(true, std::memory_order_release);
}

std::array<ValueSensors, 10> SensorHub::Candidates() const {
    std::lock_guard lock(choiceMutex_);
    // A copy is returned, so the caller can read it after the lock is released while the
    // refreshing thread replaces `values_`.
    return values_;
}

bool SensorHub::CanChooseSensors() const {
    std::lock_guard lock(choiceMutex_);
    return choosable_;
}

void SensorHub::FindCandidates() {
    const CPUIDSDK& sdk = Sdk();
    // Everything is built in locals without the lock, so the library calls do not block the
    // user-interface thread. The lock is taken only to swap the results in.
    std::array<ValueSensors, 10> values;
    std::array<std::vector<Place>, 10> places;
    const bool choosable = sdk.HasCandidates();
    // Device names, asked for once each.
    std::vector<std::optional<std::string>> names(
        static_cast<std::size_t>(std::max<std::int32_t>(deviceCount, 0)));
    auto deviceName = [&](std::int32_t device) -> std::string {
        // The cache is sized by deviceCount, clamped at 0 when it is -1. A device outside it, such
        // as a candidate's default -1, gets an empty name and no library call.
        if (device < 0 || static_cast<std::size_t>(device) >= names.size())
            return {};
        auto& name = names[static_cast<std::size_t>(device)];
        if (!name)
            name = sdk.SdkDeviceLabel(device).value_or(std::string());
        return *name;
    };
    if (choosable) {
        for (std::size_t value = 0; value < 10; ++value) {
            const std::int32_t total = sdk.SdkCandidateTotal(static_cast<std::int32_t>(value));
            // At most 1000 candidates are kept per value, however large the library's total.
            for (std::int32_t i = 0; i < total && i < 1000; ++i) {
                auto found = sdk.SdkCandidateRead(static_cast<std::int32_t>(value), i);
                if (!found || found->id.empty())
                    continue;
                // The reason shown is the first kept candidate's, the one Choose takes by default.
                if (values[value].candidates.empty())
                    values[value].reason = found->reason;
                values[value].candidates.push_back(
                    {found->id, LabelOfId(found->id), deviceName(found->device)});
                places[value].push_back({found->device, found->sensor});
            }
        }
    } else {
        // A library that lists no candidates: every sensor the walk of RefreshReadings could
        // read, by name; it reads the first sensor of the last device that has one.
        for (std::int32_t device = 0; device < deviceCount; ++device) {
            const std::optional<std::int32_t> kind = sdk.SdkDeviceKind(device);
            if (!kind)
                continue;
            for (std::size_t value = 0; value < 10; ++value) {
                if (DeviceKindOfValue(value) != *kind)
                    continue;
                const std::int32_t sensorKind = KindOfValue(value);
                const std::int32_t total = sdk.SdkSensorTotal(device, sensorKind).value_or(0);
                // `chosen` points at this device's first sensor. A later device of the same kind
                // with sensors moves it on, so the last such device wins, as in the walk.
                if (total > 0)
                    values[value].chosen = static_cast<int>(values[value].candidates.size());
                for (std::int32_t i = 0; i < total && i < 1000; ++i) {
                    values[value].candidates.push_back(
                        {std::string(),
                         sdk.SdkSensorName(device, i, sensorKind).value_or(std::string()),
                         deviceName(device)});
                    places[value].push_back({device, i});
                }
            }
        }
        for (ValueSensors& value : values) {
            if (value.chosen >= 0)
                value.reason = "the first sensor of the last device that has one";
        }
    }

    std::lock_guard lock(choiceMutex_);
    values_ = std::move(values);
    places_ = std::move(places);
    choosable_ = choosable;
    throughCandidates_ = choosable;
    const bool wantsAny =
        std::any_of(wanted_.begin(), wanted_.end(), [](const auto& id) { return !id.empty(); });
    // The message appears only on the first listing, not after each Rescan.
    if (!choosable && wantsAny && !listed_) {
        platform::Diagnostic(
            "the sensor library names no sensors; the sensors chosen in the settings file are "
            "not used");
    }
    listed_ = true;
    // Without listed candidates, the `chosen` set by the walk stays, because Choose would reset it
    // to 0.
    if (choosable) {
        for (std::size_t value = 0; value < 10; ++value)
            Choose(value);
    }
    // This is set in both cases, but only RefreshChosen consumes it, and that runs only when
    // `throughCandidates_` is true.
    plansChanged_.store(true, std::memory_order_release);
}

void SensorHub::Choose(std::size_t value) {
    ValueSensors& sensors = values_[value];
    const auto& candidates = sensors.candidates;
    // The default is candidate 0, first in the library's order of preference; -1 when there is
    // none.
    sensors.chosen = candidates.empty() ? -1 : 0;
    sensors.chosenByUser = false;
    const std::string& id = wanted_[value];
    if (id.empty() || candidates.empty())
        return;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (candidates[i].id == id) {
            sensors.chosen = static_cast<int>(i);
            sensors.chosenByUser = true;
            return;
        }
    }
    const std::string key(kSensorKeys[value]);
    const std::string said = key + "=" + id;
    // The key and id together form the entry, so each unknown id is reported once per value,
    // across Rescans too.
    if (std::find(reported_.begin(), reported_.end(), said) != reported_.end())
        return;
    reported_.push_back(said);
    platform::Diagnostic("settings: sensor " + id + " for " + key +
                         " is not found; using the default, " + candidates.front().id);
}

bool SensorHub::StoreReading(int index, float value, ReadingKind bounds) {
    // A processor temperature of exactly 0.0 means no reading: the second source stands in; its
    // -1.0 (or its absence) means it has none either.
    if (index == 0 && value == 0.0f) {
        value = Sdk().SdkCpuTemp(0);
        if (value == -1.0f)
            value = kAbsentReading;
    }
    // The stored value is whatever SaneReading returns; only a NaN result makes this return false.
    value = SaneReading(bounds, value);
    FieldAt(readings, index) = value;
    return !std::isnan(value);
}

void SensorHub::RefreshChosen(std::int32_t kind) {
    const CPUIDSDK& sdk = Sdk();
    // The library is updated first, so the reads below see fresh values.
    sdk.SdkUpdate();
    // The exchange clears the flag as it reads it. A choice made after this point sets the flag
    // again, and the next refresh picks it up. `plans_` itself is touched only on this thread.
    if (plansChanged_.exchange(false, std::memory_order_acq_rel)) {
        std::lock_guard lock(choiceMutex_);
        for (std::size_t value = 0; value < 10; ++value) {
            std::vector<Place>& plan = plans_[value];
            plan.clear();
            const ValueSensors& sensors = values_[value];
            if (sensors.chosen < 0)
                continue;
            const auto& places = places_[value];
            // `chosen` indexes `places_` directly, because each value's places list runs parallel
            // to its candidates.
            plan.push_back(places[static_cast<std::size_t>(sensors.chosen)]);
            if (sensors.chosenByUser)
                continue;
            // A default choice that gives nothing (a card asleep) lets the next device stand in.
            for (const Place& place : places) {
                // Adds, in list order, the first place of each device not yet in the plan. Places
                // [(1,0),(1,1),(3,0)] with chosen 1 give the plan (1,1),(3,0).
                if (std::none_of(plan.begin(), plan.end(),
                                 [&](const Place& p) { return p.device == place.device; }))
                    plan.push_back(place);
            }
        }
    }
    const std::uint16_t ofKind = FieldsOfKind(kind);
    if (ofKind == 0)
        return;
    const ReadingKind bounds = ReadingKindOf(kind);
    std::uint16_t found = 0;
    for (int index = 0; index < 10; ++index) {
        if ((ofKind & (1u << index)) == 0)
            continue;
        const std::vector<Place>& plan = plans_[static_cast<std::size_t>(index)];
        if (plan.empty()) {
            FieldAt(readings, index) = kAbsentReading;
            continue;
        }
        std::optional<float> value;
        // The first place that reads successfully supplies the value; the rest of the plan is not
        // read.
        for (const Place& place : plan) {
            value = sdk.SdkSensorRead(place.device, place.sensor, kind);
            if (value)
                break;
        }
        // A failed read keeps the field's previous value.
        if (!value)
            continue;
        if (StoreReading(index, *value, bounds))
            found = static_cast<std::uint16_t>(found | (1u << index));
    }
    const std::uint16_t before = found_.load(std::memory_order_relaxed);
    // Only this kind's bits are replaced. With all bits set (0x3FF), a temperature refresh (0x21)
    // finding only field 0 stores 0x3DF, and MissingFields then reports 0x020, the GPU
    // temperature.
    found_.store(static_cast<std::uint16_t>((before & ~ofKind) | found), std::memory_order_relaxed);
}

void SensorHub::RefreshReadings(std::int32_t kind) {
    // FindCandidates sets this flag; when it is false, the walk below runs instead.
    if (throughCandidates_) {
        RefreshChosen(kind);
        return;
    }
    const CPUIDSDK& sdk = Sdk();
    sdk.SdkUpdate();
    const std::uint16_t ofKind = FieldsOfKind(kind);
    if (ofKind == 0)
        return;
    const ReadingKind bounds = ReadingKindOf(kind);
    SensorReadings& r = readings;
    // The kind's fields some device has a sensor for, and those that got a value now.
    std::uint16_t carried = 0;
    std::uint16_t found = 0;
    for (std::int32_t i = 0; i < deviceCount; ++i) {
        std::optional<std::int32_t> total = sdk.SdkSensorTotal(i, kind);
        if (!total || *total <= 0)
            continue;
        // Only sensor 0 of each device is read. A later device feeding the same field overwrites
        // an earlier one, so the last device with a sensor wins.
        std::optional<float> value = sdk.SdkSensorRead(i, 0, kind);
        std::optional<std::int32_t> deviceKind = sdk.SdkDeviceKind(i);
        if (!deviceKind)
            continue;
        const int index = FieldIndex(*deviceKind, kind);
        if (index < 0)
            continue;
        const auto bit = static_cast<std::uint16_t>(1u << index);
        // `carried` is set even when the read fails, so the field keeps its old value rather than
        // becoming absent.
        carried = static_cast<std::uint16_t>(carried | bit);
        // A failed read keeps the field's previous value.
        if (!value)
            continue;
        if (StoreReading(index, *value, bounds))
            found = static_cast<std::uint16_t>(found | bit);
    }
    // A field that no device has a sensor for is absent.
    for (int index = 0; index < 10; ++index) {
        if ((ofKind & ~carried & (1u << index)) != 0)
            FieldAt(r, index) = kAbsentReading;
    }
    const std::uint16_t before = found_.load(std::memory_order_relaxed);
    found_.store(static_cast<std::uint16_t>((before & ~ofKind) | found), std::memory_order_relaxed);
}

void SensorHub::Rescan() {
    if (!sdk_)
        return;
    rescans_.fetch_add(1, std::memory_order_relaxed);
    // The instance is stopped and started again with the folder and file name from BindSdk;
    // `handle` is kept and not destroyed.
    sdk_->SdkStop();
    sdk_->SdkStart(folder_, fileName_);
    sdk_->SdkPostInit();
    sdk_->SdkUpdate();
    // A -1 count runs no loop below, so every field becomes absent.
    deviceCount = sdk_->SdkDeviceTotal();
    // The fields some sensor still feeds; the others no longer have one and are absent.
    std::uint16_t fed = 0;
    for (std::int32_t i = 0; i < deviceCount; ++i) {
        const std::optional<std::int32_t> deviceKind = sdk_->SdkDeviceKind(i);
        if (!deviceKind)
            continue;
        for (std::int32_t kind : {SDK_SENSOR_TEMPERATURE, SDK_SENSOR_FAN, SDK_SENSOR_POWER,
                                  SDK_SENSOR_LOAD, SDK_SENSOR_CLOCK}) {
            const int index = FieldIndex(*deviceKind, kind);
            if (index < 0)
                continue;
            const std::optional<std::int32_t> total = sdk_->SdkSensorTotal(i, kind);
            if (total && *total > 0)
                fed = static_cast<std::uint16_t>(fed | (1u << index));
        }
    }
    for (int index = 0; index < 10; ++index) {
        if ((fed & (1u << index)) == 0)
            FieldAt(readings, index) = kAbsentReading;
    }
    // This clears the bits of fields that no longer have a sensor, so MissingFields reports them
    // at once, before their kind is next refreshed.
    found_.store(found_.load(std::memory_order_relaxed) & fed, std::memory_order_relaxed);
    // Rebuilds the candidates for the new devices and sets `plansChanged_`, so the next
    // RefreshChosen reads from the new places.
    FindCandidates();
}

}  // namespace tqv
