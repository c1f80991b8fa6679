// The binding to the sensor library's operations.
//
// The sensor library is a shared object loaded at run time from the executable's folder. It
// exports one entry point, QueryInterface, that hands out its operations by 32-bit id
// (sdk/sdk_interface.h). Every operation may be missing; each has a fixed fall-back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "sdk/sdk_interface.h"

namespace tqv {

// The library's fixed file name, loaded from the executable's folder.
inline constexpr const char* kSdkFileName = "cpuidsdk.so";

// The library instance and its operation table. Each entry is looked up once through
// QueryInterface by the id of its position; an entry stays null when the library does not offer
// it. The call helpers give each missing operation's fall-back. Texts the library returns are
// released here; the helpers hand back copies.
struct CPUIDSDK {
    SdkHandle handle = 0;  // the instance, 0 until created
    std::array<void*, SDK_ENTRY_COUNT> entries{};

    // The id asked for at each entry position (0 where the program never calls the entry, which
    // then stays null).
    static const std::array<std::uint32_t, SDK_ENTRY_COUNT>& EntryIds();

    // Fills every entry that has an id through `query`.
    void FillEntries(SdkQueryInterfaceFn query);

    SdkHandle SdkCreate();    // 0 when missing
    void SdkDestroy() const;  // nothing when missing
    void SdkStart(const std::string& folder, const std::string& fileName) const;
    void SdkStop() const;
    void SdkUpdate() const;
    void SdkPostInit() const;
    float SdkCpuTemp(std::int32_t index) const;  // -1.0 when missing
    std::int32_t SdkMemKind() const;             // -1 when missing
    std::int32_t SdkMemMegabytes() const;        // -1 when missing
    // The memory text, at most 511 bytes; empty when missing or when the library gives none.
    std::string SdkMemText(std::int32_t index) const;
    std::int32_t SdkDeviceTotal() const;                                   // -1 when missing
    std::optional<std::int32_t> SdkDeviceKind(std::int32_t device) const;  // none when missing
    // The device's name, at most 511 bytes; none when missing or when the library gives none.
    std::optional<std::string> SdkDeviceLabel(std::int32_t device) const;
    std::optional<std::int32_t> SdkSensorTotal(std::int32_t device, std::int32_t kind) const;
    // Sensor `index` of `kind` on `device`: its value when the read succeeded; none when the
    // operation is missing or reports failure. The sensor's name text is released at once.
    std::optional<float> SdkSensorRead(std::int32_t device, std::int32_t index,
                                       std::int32_t kind) const;
    // The name of sensor `index` of `kind` on `device`; none when the operation is missing or
    // gives none.
    std::optional<std::string> SdkSensorName(std::int32_t device, std::int32_t index,
                                             std::int32_t kind) const;

    // Whether the library lists its sensor candidates (both operations present).
    bool HasCandidates() const;
    // The number of candidates of value `value` (0 to 9); 0 when missing.
    std::int32_t SdkCandidateTotal(std::int32_t value) const;
    struct Candidate {
        std::int32_t device = -1;
        std::int32_t sensor = -1;
        std::string id;
        std::string reason;  // candidate 0's only
    };
    // Candidate `index` of `value`; none when missing or when there is no such candidate.
    std::optional<Candidate> SdkCandidateRead(std::int32_t value, std::int32_t index) const;
};

}  // namespace tqv
