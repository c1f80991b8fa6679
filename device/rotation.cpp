/*
 * Paces the serial display's rotation of sensor values and turns a chosen item into one broadcast
 * frame. The settings, item flags, speed, unit, counter, index and display-off flag all sit behind
 * `mutex_`. `RotateItem` advances the counter and picks the item while holding that mutex. It
 * copies the settings and unit into a `Snapshot`, releases the mutex, and only then sends through
 * `SendItemWith`. `Broadcast` and `BroadcastPlain` take the link's lock around each single frame,
 * so the two locks are never held together. `ToFahrenheit` clamps its double result to the 32-bit
 * range before converting it.
 */
#include "device/rotation.h"

#include <cmath>
#include <limits>

#include "device/serial_frame.h"

namespace tqv {
namespace {

// Cycles per due step for each speed; 0 means never due.
std::int32_t StepInterval(std::uint8_t speed) {
    // Example for speed 1: the counter counts 1, 2, 3, the step is due at 3, and the counter goes
    // back to 0.
    switch (speed) {
        case 0:
            return 5;
        case 1:
            return 3;
        case 2:
            return 1;
        default:
            return 0;
    }
}

void Broadcast(DeviceLink& link, FrameCommand command, std::int32_t value, ValueKind kind, bool gpu,
               std::uint8_t orientation) {
    // The lock lives until the end of the function, covering exactly one `SendFrame` call, which
    // expects its caller to hold it.
    const auto lock = link.Lock();
    SendFrame(Code(command), value, link, Code(kind), gpu, orientation, true);
}

void BroadcastPlain(DeviceLink& link, FrameCommand command) {
    const auto lock = link.Lock();
    // DisplayOff and PlayAnimation frames carry no value, so value, kind, GPU flag and orientation
    // are all passed as zero.
    SendFrame(Code(command), 0, link, 0, false, 0, true);
}

}  // namespace

std::int32_t ToFahrenheit(std::int32_t celsius) {
    // Examples: 37 °C gives 98.6, truncated to 98; -1 °C gives 30.2, truncated to 30; -40 stays
    // -40.
    const double fahrenheit = std::trunc(static_cast<double>(celsius) * 1.8 + 32.0);
    // Readings far outside any real temperature must not overflow the conversion.
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    // The clamp comes before the cast because converting an out-of-range double to `int32_t` is
    // undefined behaviour.
    if (fahrenheit <= kMin)
        return std::numeric_limits<std::int32_t>::min();
    if (fahrenheit >= kMax)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(fahrenheit);
}

void DisplayRotation::ApplyDisplaySettings(const DisplaySettings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
    // The order follows `DisplayItem`, with the single animation setting filling both slot 5 and
    // slot 11.
    flags_ = {settings.showCpuTemp,  settings.showCpuFreq, settings.showCpuFan,
              settings.showCpuPower, settings.showCpuLoad, settings.animation,
              settings.showGpuTemp,  settings.showGpuFreq, settings.showGpuFan,
              settings.showGpuPower, settings.showGpuLoad, settings.animation};
    speed_ = settings.rotationSpeed;
    // The display counts as off only when all twelve flags are zero.
    bool allZero = true;
    for (std::uint8_t flag : flags_)
        allZero = allZero && flag == 0;
    displayOff_ = allZero;
}

void DisplayRotation::SetTemperatureUnit(std::uint8_t unit) {
    std::lock_guard lock(mutex_);
    unit_ = unit;
}

void DisplayRotation::RotateItem(DeviceLink& link, const SensorReadings& readings) {
    Snapshot snapshot;
    bool sendOff = false;
    int found = -1;
    {
        std::lock_guard lock(mutex_);
        // Saturates instead of overflowing while a speed that is never due stands for ages.
        if (counter_ < std::numeric_limits<std::int32_t>::max())
            ++counter_;
        const std::int32_t interval = StepInterval(speed_);
        // Speed 0 gives an interval of 5, so four calls return here and the fifth is due. Speeds
        // above 2 give 0 and are never due.
        if (interval == 0 || counter_ < interval)
            return;
        counter_ = 0;
        // Copied under the mutex so the frame sent after unlocking uses settings and unit that
        // belong together.
        snapshot = Snapshot{settings_, unit_};
        if (displayOff_) {
            sendOff = true;
        } else {
            // The scan has no wrap. With only flag 2 set and `index_` at 3, nothing is found, so
            // `index_` returns to 0 and nothing is sent. The next due step then finds item 2.
            for (std::size_t i = index_; i < kDisplayItemCount; ++i) {
                if (flags_[i] == 1) {
                    found = static_cast<int>(i);
                    break;
                }
            }
            if (found >= 0) {
                // Found 11 gives 12, which is past the last slot, so the index wraps to 0.
                index_ = static_cast<std::uint8_t>(found + 1);
                if (index_ > kDisplayItemCount - 1)
                    index_ = 0;
            } else {
                index_ = 0;
            }
        }
    }
    // Sending happens after the mutex is released, so it is never held while the link's lock is
    // taken.
    if (sendOff) {
        BroadcastPlain(link, FrameCommand::DisplayOff);
    } else if (found >= 0) {
        SendItemWith(snapshot, link, static_cast<DisplayItem>(found), readings);
    }
}

void DisplayRotation::StartOver() {
    std::lock_guard lock(mutex_);
    const std::int32_t interval = StepInterval(speed_);
    // The counter is set one below the interval so the next `RotateItem` increment reaches it and
    // is due at once. For speed 2, 0 becomes 1 and the step is due. A never-due speed leaves the
    // counter as it is.
    if (interval > 0)
        counter_ = interval - 1;
    index_ = 0;
}

void DisplayRotation::SendItem(DeviceLink& link, DisplayItem item, const SensorReadings& readings) {
    SendItemWith(TakeSnapshot(), link, item, readings);
}

void DisplayRotation::SendTemperature(DeviceLink& link, std::int32_t celsius, bool gpu) {
    SendTemperatureWith(TakeSnapshot(), link, celsius, gpu);
}

// Static, so it reads only the snapshot and never the live state. Orientation comes from the
// snapshot's settings.
void DisplayRotation::SendItemWith(const Snapshot& snapshot, DeviceLink& link, DisplayItem item,
                                   const SensorReadings& readings) {
    const std::uint8_t orientation = snapshot.settings.orientation;
    switch (item) {
        case DisplayItem::CpuTemp:
            SendTemperatureWith(snapshot, link, TruncateReading(readings.cpuTempC), false);
            break;
        case DisplayItem::CpuFreq:
            Broadcast(link, FrameCommand::ShowValue, TruncateReading(readings.cpuClockMhz),
                      ValueKind::Clock, false, orientation);
            break;
        case DisplayItem::CpuFan:
            Broadcast(link, FrameCommand::ShowValue, TruncateReading(readings.cpuFanRpm),
                      ValueKind::Fan, false, orientation);
            break;
        case DisplayItem::CpuPower:
            Broadcast(link, FrameCommand::ShowValue, TruncateReading(readings.cpuPowerW),
                      ValueKind::Power, false, orientation);
            break;
        case DisplayItem::CpuLoad:
            Broadcast(link, FrameCommand::ShowValue, TruncateReading(readings.cpuLoadPct),
                      ValueKind::Load, false, orientation);
            break;
        case DisplayItem::GpuTemp:
            SendTemperatureWith(snapshot, link, TruncateReading(readings.gpuTempC), true);
            break;
        case DisplayItem::GpuFreq:
            Broadcast(link, FrameCommand::ShowValue, TruncateReading(readings.gpuClockMhz),
                      ValueKind::Clock, true, orientation);
            break;
        case DisplayItem::GpuFan:
            Broadcast(link, FrameCommand::ShowValue, TruncateReading(readings.gpuFanRpm),
                      ValueKind::Fan, true, orientation);
            break;
        case DisplayItem::GpuPower:
            Broadcast(link, FrameCommand::ShowValue, TruncateReading(readings.gpuPowerW),
                      ValueKind::Power, true, orientation);
            break;
        case DisplayItem::GpuLoad:
            Broadcast(link, FrameCommand::ShowValue, TruncateReading(readings.gpuLoadPct),
                      ValueKind::Load, true, orientation);
            break;
        // Both animation slots send the same value-less PlayAnimation frame.
        case DisplayItem::Animation1:
        case DisplayItem::Animation2:
            BroadcastPlain(link, FrameCommand::PlayAnimation);
            break;
    }
}

void DisplayRotation::SendTemperatureWith(const Snapshot& snapshot, DeviceLink& link,
                                          std::int32_t celsius, bool gpu) {
    const std::uint8_t orientation = snapshot.settings.orientation;
    // Any unit other than the two constants falls to `default` and sends nothing.
    switch (snapshot.unit) {
        case kUnitFahrenheit:
            Broadcast(link, FrameCommand::ShowValue, ToFahrenheit(celsius),
                      ValueKind::TempFahrenheit, gpu, orientation);
            break;
        case kUnitCelsius:
            Broadcast(link, FrameCommand::ShowValue, celsius, ValueKind::TempCelsius, gpu,
                      orientation);
            break;
        default:
            break;
    }
}

// Copies the settings and unit in one locked section, so `SendItem` and `SendTemperature` get a
// consistent pair.
DisplayRotation::Snapshot DisplayRotation::TakeSnapshot() const {
    std::lock_guard lock(mutex_);
    return Snapshot{settings_, unit_};
}

DisplaySettings DisplayRotation::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

std::array<std::uint8_t, kDisplayItemCount> DisplayRotation::itemFlags() const {
    std::lock_guard lock(mutex_);
    return flags_;
}

std::uint8_t DisplayRotation::speed() const {
    std::lock_guard lock(mutex_);
    return speed_;
}

std::uint8_t DisplayRotation::temperatureUnit() const {
    std::lock_guard lock(mutex_);
    return unit_;
}

// Like the other getters, this copies the value under the mutex. A concurrent step may change it
// right after it is returned.
std::int32_t DisplayRotation::counter() const {
    std::lock_guard lock(mutex_);
    return counter_;
}

std::uint8_t DisplayRotation::index() const {
    std::lock_guard lock(mutex_);
    return index_;
}

bool DisplayRotation::displayOff() const {
    std::lock_guard lock(mutex_);
    return displayOff_;
}

}  // namespace tqv
