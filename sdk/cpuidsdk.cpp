// cpuidsdk.so: the sensor library's one exported entry point and the operations it hands out.
// Each instance owns a Machine, found on SdkStart (or on first use by a caller that never
// starts it) and released by SdkStop. Every operation holds the library's lock, so an instance
// may be made on one thread and used from another; no exception ever leaves an operation, and a
// bad handle, index or kind gets the operation's empty answer.
#include <memory>
#include <mutex>
#include <vector>

#include "sdk/machine.h"
#include "sdk/sdk_interface.h"

namespace {

using tqv::sdk::Machine;

// Each instance finds its Machine lazily through Get; `stopped` stops Get from building a new one
// after SdkStop until OpStart clears it again, and `handle` is the number callers use to reach it.
struct Instance {
    SdkHandle handle = 0;
    std::unique_ptr<Machine> machine;
    bool stopped = false;

    // The machine, found now if it was not yet; null after SdkStop.
    Machine* Get() {
        if (!machine && !stopped)
            machine = std::make_unique<Machine>();
        return machine.get();
    }
};

// One lock for the instance table and every operation: a program drives the library from one
// thread at a time (it may change threads), so the lock is never contended, and one lock keeps
// an operation's cost to a few cached memory accesses.
std::mutex g_mutex;
// The table owns every instance through unique_ptr; an entry leaves it only in OpDestroy, and each
// handle in it is unique because OpCreate skips handles still in use.
std::vector<std::unique_ptr<Instance>> g_instances;
// The next handle to try. It wraps from INT32_MAX back to 1, so 0 and negative numbers are never
// handed out and 0 can stand for OpCreate's failure.
SdkHandle g_nextHandle = 1;

// A linear search of the table; null for any handle not in it, including 0.
Instance* Find(SdkHandle handle) {
    for (auto& instance : g_instances) {
        if (instance->handle == handle)
            return instance.get();
    }
    return nullptr;
}

// Runs `fn(machine)` under the lock; `fallback` for an unknown handle, a stopped instance or
// any failure.
template <typename T, typename Fn>
T WithMachine(SdkHandle handle, T fallback, Fn fn) {
    // The try also covers taking the lock and building the Machine inside Get, so a failure there
    // gives the fallback too. For example, OpCpuTemp on a stopped instance returns -1.0f.
    try {
        std::lock_guard lock(g_mutex);
        Instance* instance = Find(handle);
        if (!instance)
            return fallback;
        Machine* machine = instance->Get();
        if (!machine)
            return fallback;
        return fn(*machine);
    } catch (...) {
        return fallback;
    }
}

// The Instance is allocated before the lock is taken. An allocation failure returns 0, which
// OpCreate never gives as a real handle.
SdkHandle OpCreate() {
    try {
        auto instance = std::make_unique<Instance>();
        std::lock_guard lock(g_mutex);
        // Only needed after wrapping: if INT32_MAX was given and handle 1 is still in use, the
        // loop moves on to 2, 3 and so on until it finds a free number.
        while (g_nextHandle <= 0 || Find(g_nextHandle)) {
            g_nextHandle = g_nextHandle == INT32_MAX ? 1 : g_nextHandle + 1;
        }
        instance->handle = g_nextHandle;
        // Moves past the handle just given, so the next create starts its search after it.
        g_nextHandle = g_nextHandle == INT32_MAX ? 1 : g_nextHandle + 1;
        g_instances.push_back(std::move(instance));
        return g_instances.back()->handle;
    } catch (...) {
        return 0;
    }
}

void OpDestroy(SdkHandle handle) {
    std::unique_ptr<Instance> gone;
    try {
        std::lock_guard lock(g_mutex);
        for (auto it = g_instances.begin(); it != g_instances.end(); ++it) {
            if ((*it)->handle != handle)
                continue;
            // Moved out before the erase, so the vector's erase does not destroy the instance; the
            // loop stops at the first match because handles are unique. An unknown handle leaves
            // `gone` empty and changes nothing.
            gone = std::move(*it);
            g_instances.erase(it);
            break;
        }
        // Released under the lock: libsensors' shared state must not change under another
        // instance's operation.
        gone.reset();
    } catch (...) {
    }
}

// The two strings and the integer are ignored. Both out values are zeroed first, so a caller sees
// zeros on any failure.
int32_t OpStart(SdkHandle handle, const char*, const char*, int32_t, int32_t* out1, int32_t* out2) {
    if (out1)
        *out1 = 0;
    if (out2)
        *out2 = 0;
    try {
        std::lock_guard lock(g_mutex);
        Instance* instance = Find(handle);
        if (!instance)
            return 0;
        // Clearing `stopped` lets a stopped instance be started again. The result is 1 only when a
        // Machine exists or could be built.
        instance->stopped = false;
        return instance->Get() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// Releases the Machine at once. Later operations then get their fallback instead of finding the
// machine again, while the handle stays valid until OpDestroy.
void OpStop(SdkHandle handle) {
    try {
        std::lock_guard lock(g_mutex);
        Instance* instance = Find(handle);
        if (!instance)
            return;
        instance->machine.reset();
        instance->stopped = true;
    } catch (...) {
    }
}

void OpUpdate(SdkHandle handle) {
    // The lambda returns 0 only because WithMachine needs a result type; that result is dropped.
    WithMachine(handle, 0, [](Machine& machine) {
        machine.Update();
        return 0;
    });
}

void OpPostInit(SdkHandle handle, int32_t* out) {
    if (out)
        *out = 0;
    // Does nothing with the machine, but going through WithMachine builds it with Get if it was
    // not yet found.
    WithMachine(handle, 0, [](Machine&) { return 0; });
}

// The index argument is ignored; -1.0f means there is no machine to ask.
float OpCpuTemp(SdkHandle handle, int32_t) {
    return WithMachine(handle, -1.0f, [](Machine& machine) { return machine.CpuTemperature(); });
}

int32_t OpMemKind(SdkHandle handle) {
    return WithMachine(handle, -1, [](Machine& machine) { return machine.Memory().kind; });
}

int32_t OpMemMegabytes(SdkHandle handle) {
    return WithMachine(handle, -1, [](Machine& machine) { return machine.Memory().megabytes; });
}

// Empty memory text gives null rather than an allocated empty text.
SdkText OpMemText(SdkHandle handle, int32_t) {
    return WithMachine(handle, SdkText{nullptr}, [](Machine& machine) -> SdkText {
        const auto& text = machine.Memory().text;
        return text.empty() ? nullptr
                            : SdkTextAllocN(text.data(), static_cast<uint32_t>(text.size()));
    });
}

int32_t OpDeviceTotal(SdkHandle handle) {
    return WithMachine(handle, -1, [](Machine& machine) { return machine.DeviceTotal(); });
}

// DeviceAt gives null for an index out of range, and that case also gets -1.
int32_t OpDeviceKind(SdkHandle handle, int32_t device) {
    return WithMachine(handle, -1, [device](Machine& machine) {
        const auto* found = machine.DeviceAt(device);
        return found ? found->kind : -1;
    });
}

SdkText OpDeviceLabel(SdkHandle handle, int32_t device) {
    return WithMachine(handle, SdkText{nullptr}, [device](Machine& machine) -> SdkText {
        const auto* found = machine.DeviceAt(device);
        if (!found || found->label.empty())
            return nullptr;
        return SdkTextAllocN(found->label.data(), static_cast<uint32_t>(found->label.size()));
    });
}

int32_t OpSensorTotal(SdkHandle handle, int32_t device, int32_t kind) {
    return WithMachine(handle, 0,
                       [=](Machine& machine) { return machine.SensorTotal(device, kind); });
}

// The name and the two integer outputs are cleared before the lock, so a failed call leaves them
// zero or null. The value, minimum and maximum keep whatever the caller had in them. A sensor that
// is found but not valid still has its name and numbers filled in, and returns 0.
int32_t OpSensorRead(SdkHandle handle, int32_t device, int32_t index, int32_t kind, int32_t* out1,
                     SdkText* name, int32_t* out2, float* value, float* minimum, float* maximum) {
    if (out1)
        *out1 = 0;
    if (out2)
        *out2 = 0;
    if (name)
        *name = nullptr;
    return WithMachine(handle, 0, [&](Machine& machine) -> int32_t {
        const auto* sensor = machine.ReadSensor(device, index, kind);
        if (!sensor)
            return 0;
        if (name) {
            *name = SdkTextAllocN(sensor->name.data(), static_cast<uint32_t>(sensor->name.size()));
        }
        if (value)
            *value = sensor->value;
        if (minimum)
            *minimum = sensor->minimum;
        if (maximum)
            *maximum = sensor->maximum;
        return sensor->valid ? 1 : 0;
    });
}

int32_t OpCandidateTotal(SdkHandle handle, int32_t value) {
    // The kind is range-checked before the lock, so the later index into `of` stays inside
    // SDK_VALUE_COUNT entries.
    if (value < 0 || value >= SDK_VALUE_COUNT)
        return 0;
    return WithMachine(handle, 0, [value](Machine& machine) {
        return static_cast<int32_t>(
            machine.SensorCandidates().of[static_cast<std::size_t>(value)].size());
    });
}

int32_t OpCandidateRead(SdkHandle handle, int32_t value, int32_t index, int32_t* device,
                        int32_t* sensor, SdkText* id, SdkText* reason) {
    if (device)
        *device = -1;
    if (sensor)
        *sensor = -1;
    if (id)
        *id = nullptr;
    if (reason)
        *reason = nullptr;
    // Besides the kind check, a negative index is refused here, before it is cast to size_t for
    // the length check below.
    if (value < 0 || value >= SDK_VALUE_COUNT || index < 0)
        return 0;
    return WithMachine(handle, 0, [&](Machine& machine) -> int32_t {
        const auto& candidates = machine.SensorCandidates();
        const auto& list = candidates.of[static_cast<std::size_t>(value)];
        if (static_cast<std::size_t>(index) >= list.size())
            return 0;
        const auto& candidate = list[static_cast<std::size_t>(index)];
        if (device)
            *device = candidate.device;
        if (sensor)
            *sensor = candidate.sensor;
        if (id)
            *id = SdkTextAllocN(candidate.id.data(), static_cast<uint32_t>(candidate.id.size()));
        // Only the first candidate of a kind carries the kind's reason. For example, index 2 fills
        // device, sensor and id, and leaves the reason null.
        if (reason && index == 0) {
            const auto& text = candidates.reason[static_cast<std::size_t>(value)];
            *reason = SdkTextAllocN(text.data(), static_cast<uint32_t>(text.size()));
        }
        return 1;
    });
}

}  // namespace

// Maps each interface id to its operation, and gives null for an unknown id. Each static_cast to
// the exact function-pointer type means the code does not compile if an operation's signature no
// longer matches its type in the interface.
extern "C" __attribute__((visibility("default"))) void* QueryInterface(uint32_t id) {
    switch (id) {
        case SDK_ID_CREATE:
            return reinterpret_cast<void*>(static_cast<SdkCreateFn>(OpCreate));
        case SDK_ID_DESTROY:
            return reinterpret_cast<void*>(static_cast<SdkDestroyFn>(OpDestroy));
        case SDK_ID_START:
            return reinterpret_cast<void*>(static_cast<SdkStartFn>(OpStart));
        case SDK_ID_STOP:
            return reinterpret_cast<void*>(static_cast<SdkStopFn>(OpStop));
        case SDK_ID_UPDATE:
            return reinterpret_cast<void*>(static_cast<SdkUpdateFn>(OpUpdate));
        case SDK_ID_POST_INIT:
            return reinterpret_cast<void*>(static_cast<SdkPostInitFn>(OpPostInit));
        case SDK_ID_CPU_TEMP:
            return reinterpret_cast<void*>(static_cast<SdkCpuTempFn>(OpCpuTemp));
        case SDK_ID_MEM_KIND:
            return reinterpret_cast<void*>(static_cast<SdkMemKindFn>(OpMemKind));
        case SDK_ID_MEM_MEGABYTES:
            return reinterpret_cast<void*>(static_cast<SdkMemMegabytesFn>(OpMemMegabytes));
        case SDK_ID_MEM_TEXT:
            return reinterpret_cast<void*>(static_cast<SdkMemTextFn>(OpMemText));
        case SDK_ID_DEVICE_TOTAL:
            return reinterpret_cast<void*>(static_cast<SdkDeviceTotalFn>(OpDeviceTotal));
        case SDK_ID_DEVICE_KIND:
            return reinterpret_cast<void*>(static_cast<SdkDeviceKindFn>(OpDeviceKind));
        case SDK_ID_DEVICE_LABEL:
            return reinterpret_cast<void*>(static_cast<SdkDeviceLabelFn>(OpDeviceLabel));
        case SDK_ID_SENSOR_TOTAL:
            return reinterpret_cast<void*>(static_cast<SdkSensorTotalFn>(OpSensorTotal));
        case SDK_ID_SENSOR_READ:
            return reinterpret_cast<void*>(static_cast<SdkSensorReadFn>(OpSensorRead));
        case SDK_ID_CANDIDATE_TOTAL:
            return reinterpret_cast<void*>(static_cast<SdkCandidateTotalFn>(OpCandidateTotal));
        case SDK_ID_CANDIDATE_READ:
            return reinterpret_cast<void*>(static_cast<SdkCandidateReadFn>(OpCandidateRead));
        default:
            return nullptr;
    }
}
