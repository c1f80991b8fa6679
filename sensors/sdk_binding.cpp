// The sensor library's operation table: each operation looked up once, called with its
// fall-back when missing, and the texts it returns copied and released.
#include "sensors/sdk_binding.h"

#include "sensors/sensor_text.h"

namespace tqv {
namespace {

// Takes a text from the library: copies at most 511 bytes of it and releases it.
std::string TakeText(SdkText text) {
    // The text belongs to the library until SdkTextFree, so it is copied first and only then
    // released; CutToBytes bounds the copy to kTextBufferBytes - 1 bytes, which caps every text
    // these helpers return at the same size, however long the library's text is.
    std::string copy = CutToBytes(text, kTextBufferBytes - 1);
    SdkTextFree(text);
    return copy;
}

// Reads the raw pointer stored at position `entry` and casts it to the operation's function type.
// A null entry gives a null Fn, and every caller tests it before calling, so a missing operation
// is never called.
template <typename Fn>
Fn Entry(const CPUIDSDK& sdk, int entry) {
    return reinterpret_cast<Fn>(sdk.entries[static_cast<std::size_t>(entry)]);
}

}  // namespace

// The table is built on the first call and kept, as a function-local static the language
// initialises once. Positions not assigned below stay 0 from the value-initialisation of `table`,
// and FillEntries then leaves those entries null.
const std::array<std::uint32_t, SDK_ENTRY_COUNT>& CPUIDSDK::EntryIds() {
    static const std::array<std::uint32_t, SDK_ENTRY_COUNT> ids = [] {
        std::array<std::uint32_t, SDK_ENTRY_COUNT> table{};
        table[SDK_ENTRY_CREATE] = SDK_ID_CREATE;
        table[SDK_ENTRY_DESTROY] = SDK_ID_DESTROY;
        table[SDK_ENTRY_START] = SDK_ID_START;
        table[SDK_ENTRY_STOP] = SDK_ID_STOP;
        table[SDK_ENTRY_UPDATE] = SDK_ID_UPDATE;
        table[SDK_ENTRY_POST_INIT] = SDK_ID_POST_INIT;
        table[SDK_ENTRY_CPU_TEMP] = SDK_ID_CPU_TEMP;
        table[SDK_ENTRY_MEM_KIND] = SDK_ID_MEM_KIND;
        table[SDK_ENTRY_MEM_MEGABYTES] = SDK_ID_MEM_MEGABYTES;
        table[SDK_ENTRY_MEM_TEXT] = SDK_ID_MEM_TEXT;
        table[SDK_ENTRY_DEVICE_TOTAL] = SDK_ID_DEVICE_TOTAL;
        table[SDK_ENTRY_DEVICE_KIND] = SDK_ID_DEVICE_KIND;
        table[SDK_ENTRY_DEVICE_LABEL] = SDK_ID_DEVICE_LABEL;
        table[SDK_ENTRY_SENSOR_TOTAL] = SDK_ID_SENSOR_TOTAL;
        table[SDK_ENTRY_SENSOR_READ] = SDK_ID_SENSOR_READ;
        table[SDK_ENTRY_CANDIDATE_TOTAL] = SDK_ID_CANDIDATE_TOTAL;
        table[SDK_ENTRY_CANDIDATE_READ] = SDK_ID_CANDIDATE_READ;
        return table;
    }();
    return ids;
}

void CPUIDSDK::FillEntries(SdkQueryInterfaceFn query) {
    // A null query leaves every entry as it was. For a fresh instance that means all null, so
    // every helper gives its fall-back.
    if (!query)
        return;
    const auto& ids = EntryIds();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Each position is asked for by the id at the same position. A position whose id is 0 is
        // never asked for and is set to null, so a second call overwrites every entry.
        entries[i] = ids[i] ? query(ids[i]) : nullptr;
    }
}

SdkHandle CPUIDSDK::SdkCreate() {
    auto fn = Entry<SdkCreateFn>(*this, SDK_ENTRY_CREATE);
    // The new instance is kept in `handle` as well as returned. Every other helper passes
    // `handle`, so this must run before them; without the operation, `handle` becomes 0.
    handle = fn ? fn() : 0;
    return handle;
}

void CPUIDSDK::SdkDestroy() const {
    if (auto fn = Entry<SdkDestroyFn>(*this, SDK_ENTRY_DESTROY))
        fn(handle);
}

void CPUIDSDK::SdkStart(const std::string& folder, const std::string& fileName) const {
    if (auto fn = Entry<SdkStartFn>(*this, SDK_ENTRY_START)) {
        std::int32_t out1 = 0, out2 = 0;
        // The folder and file name are passed as C strings that stay valid for the duration of the
        // call. The two integer outputs are received into locals and dropped.
        fn(handle, folder.c_str(), fileName.c_str(), 0x7FFFFFFF, &out1, &out2);
    }
}

void CPUIDSDK::SdkStop() const {
    if (auto fn = Entry<SdkStopFn>(*this, SDK_ENTRY_STOP))
        fn(handle);
}

void CPUIDSDK::SdkUpdate() const {
    if (auto fn = Entry<SdkUpdateFn>(*this, SDK_ENTRY_UPDATE))
        fn(handle);
}

void CPUIDSDK::SdkPostInit() const {
    if (auto fn = Entry<SdkPostInitFn>(*this, SDK_ENTRY_POST_INIT)) {
        std::int32_t out = 0;
        fn(handle, &out);
    }
}

float CPUIDSDK::SdkCpuTemp(std::int32_t index) const {
    auto fn = Entry<SdkCpuTempFn>(*this, SDK_ENTRY_CPU_TEMP);
    // StoreReading treats exactly -1.0 from this helper as "no reading", so the fall-back and a
    // -1.0 the library itself returns are handled alike.
    return fn ? fn(handle, index) : -1.0f;
}

std::int32_t CPUIDSDK::SdkMemKind() const {
    auto fn = Entry<SdkMemKindFn>(*this, SDK_ENTRY_MEM_KIND);
    return fn ? fn(handle) : -1;
}

std::int32_t CPUIDSDK::SdkMemMegabytes() const {
    auto fn = Entry<SdkMemMegabytesFn>(*this, SDK_ENTRY_MEM_MEGABYTES);
    return fn ? fn(handle) : -1;
}

std::string CPUIDSDK::SdkMemText(std::int32_t index) const {
    auto fn = Entry<SdkMemTextFn>(*this, SDK_ENTRY_MEM_TEXT);
    if (!fn)
        return {};
    SdkText text = fn(handle, index);
    // A missing operation and a null text both give an empty string, so an empty result cannot
    // tell them apart.
    return text ? TakeText(text) : std::string();
}

std::int32_t CPUIDSDK::SdkDeviceTotal() const {
    auto fn = Entry<SdkDeviceTotalFn>(*this, SDK_ENTRY_DEVICE_TOTAL);
    return fn ? fn(handle) : -1;
}

std::optional<std::int32_t> CPUIDSDK::SdkDeviceKind(std::int32_t device) const {
    auto fn = Entry<SdkDeviceKindFn>(*this, SDK_ENTRY_DEVICE_KIND);
    if (!fn)
        return std::nullopt;
    return fn(handle, device);
}

std::optional<std::string> CPUIDSDK::SdkDeviceLabel(std::int32_t device) const {
    auto fn = Entry<SdkDeviceLabelFn>(*this, SDK_ENTRY_DEVICE_LABEL);
    if (!fn)
        return std::nullopt;
    SdkText text = fn(handle, device);
    if (!text)
        return std::nullopt;
    return TakeText(text);
}

std::optional<std::int32_t> CPUIDSDK::SdkSensorTotal(std::int32_t device, std::int32_t kind) const {
    auto fn = Entry<SdkSensorTotalFn>(*this, SDK_ENTRY_SENSOR_TOTAL);
    if (!fn)
        return std::nullopt;
    return fn(handle, device, kind);
}

std::optional<float> CPUIDSDK::SdkSensorRead(std::int32_t device, std::int32_t index,
                                             std::int32_t kind) const {
    auto fn = Entry<SdkSensorReadFn>(*this, SDK_ENTRY_SENSOR_READ);
    if (!fn)
        return std::nullopt;
    std::int32_t out1 = 0, out2 = 0;
    float value = 0.0f, minimum = 0.0f, maximum = 0.0f;
    // The name is not used: asking for none spares the library a copy of it every read (the
    // interface lets any output be null).
    std::int32_t valid =
        fn(handle, device, index, kind, &out1, nullptr, &out2, &value, &minimum, &maximum);
    // Only the read's return value decides: 0 gives none, even though `value` may have been
    // written. The minimum, maximum and both integer outputs are discarded.
    if (!valid)
        return std::nullopt;
    return value;
}

std::optional<std::string> CPUIDSDK::SdkSensorName(std::int32_t device, std::int32_t index,
                                                   std::int32_t kind) const {
    auto fn = Entry<SdkSensorReadFn>(*this, SDK_ENTRY_SENSOR_READ);
    if (!fn)
        return std::nullopt;
    std::int32_t out1 = 0, out2 = 0;
    float value = 0.0f, minimum = 0.0f, maximum = 0.0f;
    SdkText name = nullptr;
    // This calls the same operation as SdkSensorRead, but asks for the name. The call's success
    // flag is ignored, so a name the library hands back is returned even when the read itself
    // reports failure.
    fn(handle, device, index, kind, &out1, &name, &out2, &value, &minimum, &maximum);
    if (!name)
        return std::nullopt;
    return TakeText(name);
}

bool CPUIDSDK::HasCandidates() const {
    // Both operations are needed, because FindCandidates asks for each value's total and then
    // reads every candidate. With either one missing, FindCandidates walks the devices instead.
    return entries[SDK_ENTRY_CANDIDATE_TOTAL] != nullptr &&
           entries[SDK_ENTRY_CANDIDATE_READ] != nullptr;
}

std::int32_t CPUIDSDK::SdkCandidateTotal(std::int32_t value) const {
    auto fn = Entry<SdkCandidateTotalFn>(*this, SDK_ENTRY_CANDIDATE_TOTAL);
    // The 0 fall-back makes any loop up to the total run no times.
    return fn ? fn(handle, value) : 0;
}

std::optional<CPUIDSDK::Candidate> CPUIDSDK::SdkCandidateRead(std::int32_t value,
                                                              std::int32_t index) const {
    auto fn = Entry<SdkCandidateReadFn>(*this, SDK_ENTRY_CANDIDATE_READ);
    if (!fn)
        return std::nullopt;
    Candidate candidate;
    SdkText id = nullptr;
    SdkText reason = nullptr;
    // The device and sensor are written straight into `candidate`, whose fields start at -1.
    const std::int32_t found =
        fn(handle, value, index, &candidate.device, &candidate.sensor, &id, &reason);
    // Both texts are taken before `found` is checked, so every text the library handed back is
    // released, even when it reports no such candidate.
    if (id)
        candidate.id = TakeText(id);
    if (reason)
        candidate.reason = TakeText(reason);
    if (!found)
        return std::nullopt;
    return candidate;
}

}  // namespace tqv
