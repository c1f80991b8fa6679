// The monitor page's frame computed from the readings: the truncation of every bar and gauge,
// the rounding of the texts, and the unit carried along.
#include "monitor/monitor_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "sensors/sensor_hub.h"

namespace tqv {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr const char* kDash = "\xE2\x80\x94";

TEST(TruncateReading, TruncatesTowardZeroAndNeverOverflows) {
    struct Case {
        float in;
        std::int32_t out;
    } cases[] = {
        {37.9f, 37}, {64.6f, 64},  {3599.6f, 3599}, {-3.7f, -3},   {0.0f, 0},
        {kNaN, 0},   {kInf, kMax}, {-kInf, kMin},   {1e10f, kMax}, {-1e10f, kMin},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TruncateReading(c.in), c.out) << c.in;
    }
}

// One reading for every field, in SensorReadings order.
SensorReadings Readings(float cpuTemp, float cpuClock, float cpuFan, float cpuPower, float cpuLoad,
                        float gpuTemp, float gpuClock, float gpuFan, float gpuPower,
                        float gpuLoad) {
    return {cpuTemp, cpuClock, cpuFan, cpuPower, cpuLoad,
            gpuTemp, gpuClock, gpuFan, gpuPower, gpuLoad};
}

struct FrameCase {
    const char* name;
    SensorReadings readings;
    std::uint8_t unit;
    // Expected, in MonitorBar order: CPU load, GPU load, CPU clock, GPU clock, CPU fan, GPU fan,
    // CPU power, GPU power.
    std::int32_t bars[kMonitorBarCount];
    const char* labels[kMonitorBarCount];
    std::int32_t cpuGauge;
    std::int32_t gpuGauge;
    bool cpuAbsent = false;
    bool gpuAbsent = false;

    friend void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }
};

class ComputeMonitorFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ComputeMonitorFrameTest, BarsTruncateTextsRoundAndTheUnitPassesThrough) {
    const FrameCase& c = GetParam();
    const MonitorFrame frame = ComputeMonitorFrame(c.readings, c.unit);
    for (int i = 0; i < kMonitorBarCount; ++i) {
        const auto bar = static_cast<MonitorBar>(i);
        EXPECT_EQ(frame.bar(bar), c.bars[i]) << "bar " << i;
        EXPECT_STREQ(frame.label(bar), c.labels[i]) << "label " << i;
    }
    EXPECT_EQ(frame.gauge(MonitorGauge::Cpu), c.cpuGauge);
    EXPECT_EQ(frame.gauge(MonitorGauge::Gpu), c.gpuGauge);
    EXPECT_EQ(frame.absent(MonitorGauge::Cpu), c.cpuAbsent);
    EXPECT_EQ(frame.absent(MonitorGauge::Gpu), c.gpuAbsent);
    EXPECT_EQ(frame.unit, c.unit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComputeMonitorFrameTest,
    ::testing::Values(
        // Loads show the truncated value; clocks, fans and powers the reading rounded, while
        // their bars truncate (3599.6 MHz reads "3600 MHz" on a bar of 3599).
        FrameCase{
            "Typical",
            Readings(45.5f, 3599.6f, 1250.4f, 64.6f, 37.9f, 50.0f, 1500.0f, 800.5f, 19.5f, 3.0f),
            1,
            {37, 3, 3599, 1500, 1250, 800, 64, 19},
            {"37 %", "3 %", "3600 MHz", "1500 MHz", "1250 RPM", "800 RPM", "65 W", "20 W"},
            45,
            50},
        FrameCase{"AllZeroAtStart",
                  SensorReadings{},
                  1,
                  {0, 0, 0, 0, 0, 0, 0, 0},
                  {"0 %", "0 %", "0 MHz", "0 MHz", "0 RPM", "0 RPM", "0 W", "0 W"},
                  0,
                  0},
        // A value that is not a number is absent: an empty bar, the dash, an empty gauge.
        FrameCase{"NotANumber",
                  Readings(kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN),
                  1,
                  {0, 0, 0, 0, 0, 0, 0, 0},
                  {kDash, kDash, kDash, kDash, kDash, kDash, kDash, kDash},
                  0,
                  0,
                  true,
                  true},
        // Infinities and values beyond what any such sensor gives are absent too.
        FrameCase{"Absurd",
                  Readings(200.5f, 1e10f, 3e9f, kInf, 100.5f, -50.5f, -1.0f, -kInf, 5000.5f, -0.5f),
                  1,
                  {0, 0, 0, 0, 0, 0, 0, 0},
                  {kDash, kDash, kDash, kDash, kDash, kDash, kDash, kDash},
                  0,
                  0,
                  true,
                  true},
        // The bounds themselves are readings.
        FrameCase{
            "AtTheBounds",
            Readings(200.0f, 100000.0f, 100000.0f, 5000.0f, 100.0f, -50.0f, 0.0f, 0.0f, 0.0f, 0.0f),
            1,
            {100, 0, 100000, 0, 100000, 0, 5000, 0},
            {"100 %", "0 %", "100000 MHz", "0 MHz", "100000 RPM", "0 RPM", "5000 W", "0 W"},
            200,
            -50},
        // One absent temperature leaves the other gauge as it is.
        FrameCase{"OneAbsentTemperature",
                  Readings(kNaN, 0.0f, 0.0f, 0.0f, 0.0f, 61.9f, 0.0f, 0.0f, 0.0f, 0.0f),
                  1,
                  {0, 0, 0, 0, 0, 0, 0, 0},
                  {"0 %", "0 %", "0 MHz", "0 MHz", "0 RPM", "0 RPM", "0 W", "0 W"},
                  0,
                  61,
                  true,
                  false},
        // Temperatures below zero truncate toward zero; the unit is only carried.
        FrameCase{"NegativeTemperaturesInFahrenheit",
                  Readings(-5.5f, 800.0f, 0.0f, 2.4f, 0.4f, -40.9f, 0.0f, 0.0f, 0.5f, 99.99f),
                  0,
                  {0, 99, 800, 0, 0, 0, 2, 0},
                  {"0 %", "99 %", "800 MHz", "0 MHz", "0 RPM", "0 RPM", "2 W", "0 W"},
                  -5,
                  -40},
        FrameCase{"UnknownUnitPassesThrough",
                  Readings(30.0f, 0.0f, 0.0f, 0.0f, 0.0f, 30.0f, 0.0f, 0.0f, 0.0f, 0.0f),
                  7,
                  {0, 0, 0, 0, 0, 0, 0, 0},
                  {"0 %", "0 %", "0 MHz", "0 MHz", "0 RPM", "0 RPM", "0 W", "0 W"},
                  30,
                  30}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ComputeMonitorFrame, FloatExtremesNeverReachALabel) {
    const float max = std::numeric_limits<float>::max();
    const MonitorFrame frame =
        ComputeMonitorFrame(Readings(max, max, max, -max, max, 0, 0, 0, 0, 0), 1);
    for (MonitorBar bar :
         {MonitorBar::CpuClock, MonitorBar::CpuFan, MonitorBar::CpuPower, MonitorBar::CpuLoad}) {
        EXPECT_STREQ(frame.label(bar), kDash);
        EXPECT_EQ(frame.bar(bar), 0);
    }
    EXPECT_TRUE(frame.absent(MonitorGauge::Cpu));
}

TEST(ComputeMonitorFrame, FrameIsAPlainRecordThatCopiesWhole) {
    static_assert(std::is_trivially_copyable_v<MonitorFrame>);
    const MonitorFrame a = ComputeMonitorFrame(
        Readings(45.5f, 3599.6f, 1250.4f, 64.6f, 37.9f, 50.0f, 1500.0f, 800.5f, 19.5f, 3.0f), 0);
    MonitorFrame b;
    std::memcpy(&b, &a, sizeof a);
    EXPECT_EQ(a, b);
    EXPECT_STREQ(b.label(MonitorBar::CpuClock), "3600 MHz");
}

}  // namespace
}  // namespace tqv
