/*
 * Builds the machine's list of devices and sensors once, then reads sensors on demand. The
 * constructor runs discovery steps in a fixed order over one shared Discovery record. Its
 * chipClaimed flags keep a hwmon chip from going to more than one device: the mainboard step skips
 * chips already claimed and claims every chip it keeps. Devices are then stored as processor,
 * mainboard, cards and drives, and the candidate sensors for each of the ten values are computed
 * over those indices. Update only advances a generation number and the time; ReadSensor reads each
 * sensor at most once per generation, through its power gate and source, and tracks minimum and
 * maximum.
 */
#include "sdk/machine.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/fs_roots.h"
#include "sdk/discovery.h"
#include "sdk/hwmon.h"
#include "sdk/sdk_interface.h"
#include "sdk/text_parsers.h"

namespace tqv::sdk {

// ---- Pieces shared by the discovery files ---------------------------------------------------

HwmonSource::HwmonSource(std::shared_ptr<HwmonSession> session, std::size_t chip,
                         std::size_t feature)
    : session_(std::move(session)), chip_(chip), feature_(feature) {}

// Opens the feature's file under the chip folder on first use, then divides the raw number by the
// feature's scale and applies its compute step if one exists; with a scale of 1000, "45000" gives
// 45.0.
std::optional<double> HwmonSource::ReadOwnFile() {
    const auto& chip = session_->Chips()[chip_];
    const auto& feature = chip.features[feature_];
    if (!file_.IsOpen()) {
        // A file that is gone stays gone: a chip that comes back is a new chip, maybe at the
        // same place, and is not this sensor.
        if (failedOpen_)
            return std::nullopt;
        // A failed open is remembered, so later calls return none without trying the path again.
        if (!file_.Open(chip.path + "/" + feature.file)) {
            failedOpen_ = true;
            return std::nullopt;
        }
    }
    auto text = file_.Read(64);
    double value = 0;
    // ParseDouble accepts "inf" and "nan"; those are turned away here.
    if (!text || !ParseDouble(*text, value) || !std::isfinite(value))
        return std::nullopt;
    value /= feature.scale;
    if (feature.compute)
        value = feature.compute->Evaluate(value);
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

// In the Checking mode, each call reads both the library and the file. The first agreement moves
// to OwnFile for good, and the third disagreement moves to Library. Agreement is relative: library
// 45.0 against file 45.00003 differ by 3e-5, which is within 1e-6 × 45 = 4.5e-5.
std::optional<double> HwmonSource::Read(const ReadContext&) {
    const auto& chip = session_->Chips()[chip_];
    const auto& feature = chip.features[feature_];
    // A library-only feature is forced to Library on every call, whatever mode it had reached.
    if (feature.libraryOnly)
        mode_ = Mode::Library;
    switch (mode_) {
        case Mode::OwnFile:
            return ReadOwnFile();
        case Mode::Library:
            return session_->Read(chip, feature);
        case Mode::Checking:
            break;
    }
    auto library = session_->Read(chip, feature);
    auto own = ReadOwnFile();
    // A disagreement is counted only when the library gave a value, so a failed file read next to
    // a library value counts, but two failed reads do not.
    if (library && own && std::fabs(*library - *own) <= 1e-6 * std::max(1.0, std::fabs(*library))) {
        mode_ = Mode::OwnFile;
    } else if (library && ++disagreements_ >= 3) {
        // Three reads that disagree (a value that changes between the two reads would agree
        // on a later try): this feature is libsensors'.
        mode_ = Mode::Library;
        file_.Close();
    }
    // While checking, the library value wins; the file's value is used only when the library gives
    // none.
    return library ? library : own;
}

HwmonEnergyPowerSource::HwmonEnergyPowerSource(std::shared_ptr<HwmonSession> session,
                                               std::size_t chip, std::size_t feature)
    : energy_(std::move(session), chip, feature) {}

std::optional<double> HwmonEnergyPowerSource::TakeSample(const ReadContext& context) {
    return energy_.Read(context);
}

// Energy difference per second of elapsed time: going from 2.5 to 4.0 over 500000 µs gives 1.5 ×
// 1e6 / 500000 = 3.0.
std::optional<double> HwmonEnergyPowerSource::Between(const double& earlier, const double& later,
                                                      std::int64_t elapsedUs) {
    // A counter that went backwards (reset) gives no value for this pair.
    if (later < earlier)
        return std::nullopt;
    return (later - earlier) * 1e6 / static_cast<double>(elapsedUs);
}

ScaledFileSource::ScaledFileSource(std::string path, double scale)
    : path_(std::move(path)), scale_(scale) {}

// Unlike HwmonSource, a failed open is tried again on every call, and the value is the file's
// integer times the scale: 1800000 × 0.001 = 1800.
std::optional<double> ScaledFileSource::Read(const ReadContext&) {
    if (!file_.IsOpen() && !file_.Open(path_))
        return std::nullopt;
    auto value = file_.ReadInteger();
    if (!value)
        return std::nullopt;
    return static_cast<double>(*value) * scale_;
}

// These three tests match whole chip prefixes; the mainboard step uses them to leave such chips to
// their own devices.
bool IsProcessorChip(const std::string& prefix) {
    return prefix == "coretemp" || prefix == "k10temp" || prefix == "k8temp" ||
           prefix == "zenpower" || prefix == "cpu_thermal";
}

bool IsGraphicsChip(const std::string& prefix) {
    return prefix == "amdgpu" || prefix == "radeon" || prefix == "nouveau" || prefix == "i915" ||
           prefix == "xe";
}

bool IsDriveChip(const std::string& prefix) {
    return prefix == "nvme" || prefix == "drivetemp";
}

// ---- Power gate, devices --------------------------------------------------------------------

PowerGate::PowerGate(const std::string& runtimeStatusPath) {
    present_ = PathExists(runtimeStatusPath);
    if (present_)
        status_.Open(runtimeStatusPath);
}

// Without a runtime status file, the device always counts as awake. Otherwise the status is read
// again only after kGateFreshUs; a clock that went backwards forces a new read. A failed read
// counts as asleep, and only "active" and "unsupported" count as awake.
bool PowerGate::Awake(const ReadContext& context) {
    if (!present_)
        return true;
    if (read_ && context.nowUs >= readUs_ && context.nowUs - readUs_ < kGateFreshUs)
        return awake_;
    read_ = true;
    readUs_ = context.nowUs;
    auto text = status_.Read(64);
    if (!text) {
        awake_ = false;
        return awake_;
    }
    std::string_view status = Trim(*text);
    awake_ = status == "active" || status == "unsupported";
    return awake_;
}

// Any kind not listed here gives -1, including SDK_SENSOR_ANY, so callers must check for it before
// indexing.
int SlotOfKind(std::int32_t kind) {
    switch (kind) {
        case SDK_SENSOR_TEMPERATURE:
            return kSlotTemperature;
        case SDK_SENSOR_FAN:
            return kSlotFan;
        case SDK_SENSOR_POWER:
            return kSlotPower;
        case SDK_SENSOR_LOAD:
            return kSlotLoad;
        case SDK_SENSOR_CLOCK:
            return kSlotClock;
        default:
            return -1;
    }
}

// `slot` is used without a check, so it must be a valid slot index. The returned reference can be
// invalidated by a later Add to the same slot.
Sensor& Device::Add(int slot, std::string name, std::unique_ptr<Source> source,
                    std::shared_ptr<PowerGate> gate) {
    Sensor sensor;
    sensor.name = std::move(name);
    sensor.source = std::move(source);
    sensor.gate = std::move(gate);
    auto& list = sensors[static_cast<std::size_t>(slot)];
    list.push_back(std::move(sensor));
    return list.back();
}

std::string SensorId(const std::string& driver, const std::string& place,
                     const std::string& label) {
    // Only the label is trimmed: ("coretemp", "coretemp.0", " Core 0 ") gives
    // "coretemp/coretemp.0/Core 0".
    return driver + "/" + place + "/" + std::string(Trim(label));
}

std::string HwmonSensorId(const HwmonChip& chip, const HwmonFeature& feature) {
    // The chip's device by its bus path ("0000:00:18.3", "coretemp.0", "it87.2608"), never by
    // the hwmonN number, which changes between starts.
    std::string place = RealPath(chip.path + "/device");
    // realpath returns an absolute path, so rfind finds a '/' and the last part is the device
    // name; when it cannot be resolved, the chip's full name is used.
    place = place.empty() ? chip.fullName : place.substr(place.rfind('/') + 1);
    return SensorId(chip.prefix, place, feature.label);
}

// SDK_SENSOR_ANY sums every slot; any other unknown kind counts 0.
std::int32_t Device::Count(std::int32_t kind) const {
    if (kind == SDK_SENSOR_ANY) {
        std::size_t total = 0;
        for (const auto& list : sensors)
            total += list.size();
        return static_cast<std::int32_t>(total);
    }
    int slot = SlotOfKind(kind);
    return slot < 0 ? 0 : static_cast<std::int32_t>(sensors[static_cast<std::size_t>(slot)].size());
}

// ---- Mainboard and memory -------------------------------------------------------------------

namespace {

// Super I/O chips first, then embedded controllers and the rest; by name and address within.
int BusRank(int busType) {
    // Ties in rank are broken in the sort below, by prefix and then by address.
    switch (busType) {
        case 1:  // ISA: Super I/O
            return 0;
        case 5:  // ACPI
            return 1;
        case 0:  // I2C
            return 2;
        default:
            return 3;
    }
}

// A case-insensitive substring test, so "CPU Fan" and "cpu_fan" both match.
bool NamesCpu(const std::string& label) {
    std::string lower = label;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("cpu") != std::string::npos;
}

}  // namespace

void DiscoverMainboard(Discovery& discovery, Device& board) {
    std::string dmi = discovery.sys + "/class/dmi/id/";
    // Falls back to the system vendor and product when the board fields give nothing.
    board.label = JoinNonEmpty(CleanDmiText(ReadTrimmedLine(dmi + "board_vendor")),
                               CleanDmiText(ReadTrimmedLine(dmi + "board_name")));
    if (board.label.empty()) {
        board.label = JoinNonEmpty(CleanDmiText(ReadTrimmedLine(dmi + "sys_vendor")),
                                   CleanDmiText(ReadTrimmedLine(dmi + "product_name")));
    }

    const auto& chips = discovery.hwmon->Chips();
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < chips.size(); ++i) {
        const auto& prefix = chips[i].prefix;
        // Chips claimed by an earlier step, and chips of a processor, graphics or drive driver,
        // are left out.
        if (discovery.chipClaimed[i] || IsProcessorChip(prefix) || IsGraphicsChip(prefix) ||
            IsDriveChip(prefix)) {
            continue;
        }
        order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto& ca = chips[a];
        const auto& cb = chips[b];
        if (BusRank(ca.busType) != BusRank(cb.busType)) {
            return BusRank(ca.busType) < BusRank(cb.busType);
        }
        if (ca.prefix != cb.prefix)
            return ca.prefix < cb.prefix;
        return ca.address < cb.address;
    });

    // A fan whose label names the processor comes first; then every other fan in chip order.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t c : order) {
            const auto& features = chips[c].features;
            for (std::size_t f = 0; f < features.size(); ++f) {
                if (features[f].kind != HwmonKind::Fan)
                    continue;
                if (NamesCpu(features[f].label) != (pass == 0))
                    continue;
                // Only fans get an id here; board temperatures are no candidate for any value.
                board
                    .Add(kSlotFan, features[f].label,
                         std::make_unique<HwmonSource>(discovery.hwmon, c, f))
                    .id = HwmonSensorId(chips[c], features[f]);
            }
        }
    }
    // Temperatures only give a board without fans a sensor, so that it is listed at all; a board
    // with fans leaves them out, since they feed no reading and would cost a read per cycle.
    bool hasFans = !board.sensors[kSlotFan].empty();
    for (std::size_t c : order) {
        // Every kept chip is claimed, even when its temperatures are skipped.
        discovery.chipClaimed[c] = true;
        if (hasFans)
            continue;
        const auto& features = chips[c].features;
        for (std::size_t f = 0; f < features.size(); ++f) {
            if (features[f].kind != HwmonKind::Temperature)
                continue;
            board.Add(kSlotTemperature, features[f].label,
                      std::make_unique<HwmonSource>(discovery.hwmon, c, f));
        }
    }
}

// Sums the installed memory devices from the SMBIOS type 17 entries. The kind comes from the first
// installed module, and the text from the first one whose manufacturer is not empty.
MemoryFacts DiscoverMemory(Discovery& discovery) {
    MemoryFacts facts;
    // SMBIOS memory devices: exact sizes, type and maker (readable by root only).
    std::string entries = discovery.sys + "/firmware/dmi/entries/";
    std::uint64_t totalMb = 0;
    bool typed = false;
    for (const std::string& entry : ListFolder(entries, "17-")) {
        auto raw = ReadSmallFile(entries + entry + "/raw", 4096);
        if (!raw)
            continue;
        auto module = ParseMemoryDevice(*raw);
        if (!module || !module->installed)
            continue;
        totalMb += module->megabytes;
        if (!typed) {
            facts.kind = MemoryKindCode(module->smbiosType);
            typed = true;
        }
        if (facts.text.empty())
            facts.text = module->manufacturer;
    }
    // The sum must fit in int32; with no usable module, or a sum too large, facts are reset so
    // that SMBIOS kind and text are not mixed with the kernel's total.
    if (totalMb > 0 && totalMb <= 0x7FFFFFFF) {
        facts.megabytes = static_cast<std::int32_t>(totalMb);
        return facts;
    }
    facts = MemoryFacts{};
    if (auto meminfo = ReadSmallFile(discovery.proc + "/meminfo")) {
        if (auto kb = MemTotalKb(*meminfo))
            facts.megabytes = InstalledMegabytesFromKernelTotal(*kb);
    }
    return facts;
}

// ---- Candidates -----------------------------------------------------------------------------

namespace {

// Where one program value comes from: a device kind, and a sensor slot within devices of that
// kind.
struct ValueSource {
    std::int32_t deviceKind;
    int slot;
};

// The ten values in the program's order, and the device kind and sensor slot each comes from.
constexpr ValueSource kValueSources[10] = {
    {SDK_DEVICE_PROCESSOR, kSlotTemperature}, {SDK_DEVICE_PROCESSOR, kSlotClock},
    {SDK_DEVICE_MAINBOARD, kSlotFan},         {SDK_DEVICE_PROCESSOR, kSlotPower},
    {SDK_DEVICE_PROCESSOR, kSlotLoad},        {SDK_DEVICE_GRAPHICS, kSlotTemperature},
    {SDK_DEVICE_GRAPHICS, kSlotClock},        {SDK_DEVICE_GRAPHICS, kSlotFan},
    {SDK_DEVICE_GRAPHICS, kSlotPower},        {SDK_DEVICE_GRAPHICS, kSlotLoad},
};

bool StartsWith(const std::string& text, const char* prefix) {
    // rfind starting at position 0 can only match there, so this is a prefix test.
    return text.rfind(prefix, 0) == 0;
}

// Says why the first candidate is the default. `list` must not be empty, and each candidate's
// sensor is looked up in the slot of this value.
std::string DefaultReason(std::size_t value, const std::vector<Candidate>& list,
                          const std::vector<Device>& devices) {
    auto sensorOf = [&](const Candidate& c) -> const Sensor& {
        return devices[static_cast<std::size_t>(c.device)].sensors[static_cast<std::size_t>(
            kValueSources[value].slot)][static_cast<std::size_t>(c.sensor)];
    };
    const Candidate& first = list.front();
    const std::string& name = sensorOf(first).name;
    if (kValueSources[value].deviceKind == SDK_DEVICE_GRAPHICS) {
        const Device& card = devices[static_cast<std::size_t>(first.device)];
        std::string reason;
        bool otherCard = false;
        bool integratedOther = false;
        // Notes whether any candidate belongs to another card, and whether any such card is
        // integrated.
        for (const Candidate& c : list) {
            if (c.device == first.device)
                continue;
            otherCard = true;
            integratedOther =
                integratedOther || devices[static_cast<std::size_t>(c.device)].integrated;
        }
        // These checks are made in order: a single candidate comes first, then discrete over
        // integrated, then card order.
        if (list.size() == 1)
            reason = "only candidate";
        else if (!card.integrated && integratedOther)
            reason = "discrete GPU over integrated";
        else if (otherCard)
            reason = "last card in PCI order";
        else
            reason = "the card's first sensor";
        if (card.nvml)
            reason += ", NVIDIA through NVML";
        return reason;
    }
    if (list.size() == 1)
        return "only candidate";
    switch (value) {
        // When a Tctl sensor exists and the first sensor is Tdie or Tccd…, the die reading was
        // preferred over the control one.
        case 0: {
            bool tctl = false;
            for (const Candidate& c : list)
                tctl = tctl || sensorOf(c).name == "Tctl";
            if (tctl && (name == "Tdie" || StartsWith(name, "Tccd")))
                return "die temperature over control temperature";
            if (StartsWith(name, "Package id"))
                return "package temperature";
            return "first processor temperature";
        }
        case 2:
            return NamesCpu(name) ? "fan labelled for the CPU" : "first mainboard fan";
        case 3:
            return "first processor package";
        default:
            return "first candidate";
    }
}

}  // namespace

// For each of the ten values, gathers every sensor in that value's slot across the devices of its
// kind, in order of preference. Each sensor is given an id that is unique within the value's list.
Candidates FindCandidates(const std::vector<Device>& devices) {
    Candidates found;
    for (std::size_t value = 0; value < 10; ++value) {
        const ValueSource source = kValueSources[value];
        // Devices in order of preference: discrete graphics cards before integrated ones, and
        // within each the last in PCI order first (the card the program read before it could
        // choose); other kinds in device order.
        std::vector<std::size_t> order;
        for (std::size_t d = 0; d < devices.size(); ++d) {
            if (devices[d].kind == source.deviceKind)
                order.push_back(d);
        }
        if (source.deviceKind == SDK_DEVICE_GRAPHICS) {
            // Discrete cards come before integrated ones, and a higher index comes first: devices
            // 2 (integrated), 3 and 4 give 4, 3, 2.
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                if (devices[a].integrated != devices[b].integrated)
                    return !devices[a].integrated;
                return a > b;
            });
        }
        auto& list = found.of[value];
        for (std::size_t d : order) {
            const auto& sensors = devices[d].sensors[static_cast<std::size_t>(source.slot)];
            for (std::size_t i = 0; i < sensors.size(); ++i) {
                Candidate candidate;
                candidate.device = static_cast<std::int32_t>(d);
                candidate.sensor = static_cast<std::int32_t>(i);
                // Sensors without an id get "device<d>/sensor/<name>".
                candidate.id = sensors[i].id.empty() ? SensorId("device" + std::to_string(d),
                                                                "sensor", sensors[i].name)
                                                     : sensors[i].id;
                // Two sensors of one name on one device stay apart.
                std::string base = candidate.id;
                // The second sensor with the same id gets "#2" and a third gets "#3"; ids are
                // compared only within this value's list.
                for (int n = 2;
                     std::any_of(list.begin(), list.end(),
                                 [&](const Candidate& c) { return c.id == candidate.id; });
                     ++n) {
                    candidate.id = base + "#" + std::to_string(n);
                }
                list.push_back(std::move(candidate));
            }
        }
        // DefaultReason reads the list's front, so it runs only on a list that is not empty.
        if (!list.empty())
            found.reason[value] = DefaultReason(value, list, devices);
    }
    return found;
}

// ---- Machine --------------------------------------------------------------------------------

Machine::Machine() {
    context_.generation = 1;
    // The time is taken before discovery so that discovery.first carries it.
    context_.nowUs = clock_.NowUs();
    hwmon_ = HwmonSession::Acquire();

    Discovery discovery;
    discovery.sys = platform::SysfsRoot();
    discovery.proc = platform::ProcfsRoot();
    discovery.hwmon = hwmon_;
    // One flag per chip, indexed like the session's chip list.
    discovery.chipClaimed.assign(hwmon_->Chips().size(), false);
    discovery.first = context_;

    Device processor;
    processor.kind = SDK_DEVICE_PROCESSOR;
    // The processor, graphics and drive steps run before the mainboard step, so any chip they
    // claim is kept out of the board.
    DiscoverProcessor(discovery, processor);
    std::vector<Device> cards;
    DiscoverGraphics(discovery, cards);
    std::vector<Device> drives;
    DiscoverDrives(discovery, drives);
    Device board;
    board.kind = SDK_DEVICE_MAINBOARD;
    DiscoverMainboard(discovery, board);
    cpuTemperature_ = DiscoverCpuThermalZone(discovery);
    memory_ = DiscoverMemory(discovery);

    // Device indices follow this order: processor 0, mainboard 1, then the cards, then the drives.
    // Candidates and callers rely on these indices.
    devices_.push_back(std::move(processor));
    devices_.push_back(std::move(board));
    for (auto& card : cards)
        devices_.push_back(std::move(card));
    for (auto& drive : drives)
        devices_.push_back(std::move(drive));

    for (auto& device : devices_) {
        for (auto& list : device.sensors) {
            for (auto& sensor : list) {
                // Only sources whose gate reports awake, or that have no gate, are primed.
                if (!sensor.gate || sensor.gate->Awake(context_))
                    sensor.source->Prime(context_);
            }
        }
    }
    // State the sources share, gathered during discovery, is kept here so it outlives the local
    // Discovery.
    keepAlive_ = std::make_shared<std::vector<std::shared_ptr<void>>>(std::move(discovery.shared));
    // Runs after devices_ is complete, because candidates store device indices.
    candidates_ = FindCandidates(devices_);
}

Machine::~Machine() {
    // Sources go before the state they share and before the hwmon session.
    devices_.clear();
    cpuTemperature_.reset();
    keepAlive_.reset();
}

// Nothing is read here; the new generation lets ReadSensor read each sensor once again.
void Machine::Update() {
    ++context_.generation;
    context_.nowUs = clock_.NowUs();
}

const Device* Machine::DeviceAt(std::int32_t index) const {
    if (index < 0 || index >= DeviceTotal())
        return nullptr;
    return &devices_[static_cast<std::size_t>(index)];
}

std::int32_t Machine::SensorTotal(std::int32_t device, std::int32_t kind) const {
    const Device* found = DeviceAt(device);
    return found ? found->Count(kind) : 0;
}

// Returns null only for a bad kind or index; otherwise it returns the sensor, with `valid` showing
// whether this generation's read worked.
const Sensor* Machine::ReadSensor(std::int32_t device, std::int32_t index, std::int32_t kind) {
    int slot = SlotOfKind(kind);
    if (slot < 0 || index < 0 || device < 0 || device >= DeviceTotal())
        return nullptr;
    auto& list = devices_[static_cast<std::size_t>(device)].sensors[static_cast<std::size_t>(slot)];
    if (static_cast<std::size_t>(index) >= list.size())
        return nullptr;
    Sensor& sensor = list[static_cast<std::size_t>(index)];
    // Repeated calls in one generation return the first result, even a failed one, without reading
    // again.
    if (sensor.readGeneration == context_.generation)
        return &sensor;
    sensor.readGeneration = context_.generation;
    sensor.valid = false;
    // A sleeping device is not woken by a read; `valid` stays false, and value, minimum and
    // maximum keep their last contents.
    if (sensor.gate && !sensor.gate->Awake(context_))
        return &sensor;
    auto value = sensor.source->Read(context_);
    if (!value || !std::isfinite(*value))
        return &sensor;
    sensor.value = static_cast<float>(*value);
    // Minimum and maximum start from the first valid value, compared after the conversion to
    // float.
    if (!sensor.seen || sensor.value < sensor.minimum)
        sensor.minimum = sensor.value;
    if (!sensor.seen || sensor.value > sensor.maximum)
        sensor.maximum = sensor.value;
    sensor.seen = true;
    sensor.valid = true;
    return &sensor;
}

// Reads on every call, with no per-generation cache, and gives -1 when there is no thermal zone or
// no usable value.
float Machine::CpuTemperature() {
    if (!cpuTemperature_)
        return -1.0f;
    auto value = cpuTemperature_->Read(context_);
    if (!value || !std::isfinite(*value))
        return -1.0f;
    return static_cast<float>(*value);
}

}  // namespace tqv::sdk
