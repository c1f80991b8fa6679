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
        // A sensor that is not a number gives bars of 0; the rounded texts say so.
        FrameCase{"NotANumber",
                  Readings(kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN),
                  1,
                  {0, 0, 0, 0, 0, 0, 0, 0},
                  {"0 %", "0 %", "nan MHz", "nan MHz", "nan RPM", "nan RPM", "nan W", "nan W"},
                  0,
                  0},
        // Beyond the 32-bit range the bars saturate; the texts keep the reading's digits.
        FrameCase{"Huge",
                  Readings(1e10f, 1e10f, 3e9f, kInf, 1e10f, -1e10f, -1e10f, -kInf, -3e9f, -1e10f),
                  1,
                  {kMax, kMin, kMax, kMin, kMax, kMin, kMax, kMin},
                  {"2147483647 %", "-2147483648 %", "10000000000 MHz", "-10000000000 MHz",
                   "3000000000 RPM", "-inf RPM", "inf W", "-3000000000 W"},
                  kMax,
                  kMin},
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

TEST(ComputeMonitorFrame, TextsLongerThanTheirRoomAreCutAndStayTerminated) {
    const float max = std::numeric_limits<float>::max();
    const MonitorFrame frame =
        ComputeMonitorFrame(Readings(0, max, max, -max, 0, 0, 0, 0, 0, 0), 1);
    // FLT_MAX has 39 digits: "340282346638528859811704183484516925440 MHz" is cut to 31
    // characters and its NUL.
    EXPECT_STREQ(frame.label(MonitorBar::CpuClock), "3402823466385288598117041834845");
    EXPECT_STREQ(frame.label(MonitorBar::CpuFan), "3402823466385288598117041834845");
    EXPECT_STREQ(frame.label(MonitorBar::CpuPower), "-340282346638528859811704183484");
    EXPECT_EQ(frame.bar(MonitorBar::CpuClock), kMax);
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
