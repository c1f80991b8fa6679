// The temperature gauge on a shown window: texts and their places, Fahrenheit rounding, the
// sweep and where the arcs run (clockwise, counter-clockwise below zero, closed from 100 up),
// repainting only on a change, a missing ring picture and the @2x ring.
#include "controls/arc_gauge.h"

#include <gtest/gtest.h>
#include <QFontMetricsF>
#include <QtMath>
#include <cmath>
#include <vector>

#include "controls/skin_text.h"
#include "tests/controls/controls_test_support.h"

namespace tqv {
namespace {

using test::At;
using test::Grab;
using test::Host;
using test::InkBounds;
using test::Near;
using test::PaintCounter;
using test::ProcessPaints;
using test::Ratio;
using test::SkinFolder;
using test::Solid;

const QColor kBackground(20, 30, 60);
const QColor kRing(30, 30, 30);
const QColor kTrack(0x45, 0x4F, 0x66);
const QColor kArc(0x57, 0xB1, 0xE3);
const QColor kWhite(255, 255, 255);
constexpr int kX = 70;
constexpr int kY = 18;

class GaugeTest : public ::testing::Test {
  protected:
    GaugeTest() { ring_ = folder_.Write("Progress.png", Solid(190, 190, kRing)); }

    void Place(ArcGauge& gauge) {
        gauge.SetFonts(SkinFontFamily());
        gauge.SetPosition(kX, kY);
        gauge.LoadRingImage(ring_);
    }

    // The colour on the arcs' centre line at `degrees` clockwise from twelve o'clock.
    static QColor OnCircle(const QImage& grab, qreal degrees) {
        const qreal a = qDegreesToRadians(degrees);
        return At(grab, kX + 95 + 89 * std::sin(a) - 0.5, kY + 95 - 89 * std::cos(a) - 0.5);
    }

    SkinFolder folder_;
    QString ring_;
    Host host_{kBackground};
};

struct GaugeCase {
    const char* name;
    std::int32_t value;
    int unit;
    QString valueText;
    QPointF valuePosition;
    QString unitText;
    QPointF unitPosition;
    std::int32_t sweep;
    std::vector<qreal> onArc;  // degrees clockwise from twelve o'clock
    std::vector<qreal> onTrack;
};

void PrintTo(const GaugeCase& c, std::ostream* os) {
    *os << c.name;
}

const QString kCelsius = QStringLiteral("\u2103");
const QString kFahrenheit = QStringLiteral("\u2109");

class GaugeCaseTest : public GaugeTest, public ::testing::WithParamInterface<GaugeCase> {};

TEST_P(GaugeCaseTest, ShowsTextsAndArc) {
    const GaugeCase& c = GetParam();
    ArcGauge gauge(&host_);
    Place(gauge);
    host_.ShowAndWait();
    gauge.SetValue(ArcGauge::kCpu, c.value, c.unit);
    ProcessPaints();

    EXPECT_EQ(gauge.caption(), QStringLiteral("CPU"));
    EXPECT_EQ(gauge.valueText(), c.valueText);
    EXPECT_EQ(gauge.unitText(), c.unitText);
    EXPECT_EQ(gauge.valuePosition(), c.valuePosition);
    EXPECT_EQ(gauge.unitPosition(), c.unitPosition);
    EXPECT_EQ(gauge.sweep(), c.sweep);

    const QImage grab = Grab(host_);
    for (qreal degrees : c.onArc)
        EXPECT_TRUE(Near(OnCircle(grab, degrees), kArc, 3)) << degrees << " degrees";
    for (qreal degrees : c.onTrack)
        EXPECT_TRUE(Near(OnCircle(grab, degrees), kTrack, 3)) << degrees << " degrees";

    // The value text's ink starts where its line box does, at the value position; the unit's
    // at the unit position.
    const QFontMetricsF valueMetrics(SkinFont(SkinFontFamily(), 33, true), &host_);
    const QRectF expectedValue =
        valueMetrics.tightBoundingRect(c.valueText)
            .translated(kX + c.valuePosition.x(), kY + c.valuePosition.y() + valueMetrics.ascent());
    const QRectF valueInk =
        InkBounds(grab, QRectF(kX, kY + 40, c.unitPosition.x() - 1, 80), kWhite);
    ASSERT_FALSE(valueInk.isNull());
    EXPECT_NEAR(valueInk.left(), expectedValue.left(), 1.5);
    EXPECT_NEAR(valueInk.top(), expectedValue.top(), 1.5);
    // Hinted advances may move the last glyph by a pixel or two.
    EXPECT_NEAR(valueInk.right(), expectedValue.right(), 2.5);

    const QFontMetricsF unitMetrics(SkinFont(SkinFontFamily(), 12, true), &host_);
    const QRectF expectedUnit =
        unitMetrics.tightBoundingRect(c.unitText)
            .translated(kX + c.unitPosition.x(), kY + c.unitPosition.y() + unitMetrics.ascent());
    const QRectF unitInk =
        InkBounds(grab, QRectF(kX + c.unitPosition.x() - 1, kY + 40, 60, 60), kWhite);
    ASSERT_FALSE(unitInk.isNull());
    EXPECT_NEAR(unitInk.left(), expectedUnit.left(), 1.5);
    EXPECT_NEAR(unitInk.top(), expectedUnit.top(), 1.5);

    const QFontMetricsF captionMetrics(SkinFont(SkinFontFamily(), 14, false), &host_);
    const QRectF expectedCaption = captionMetrics.tightBoundingRect(QStringLiteral("CPU"))
                                       .translated(kX + 70, kY + 130 + captionMetrics.ascent());
    const QRectF captionInk = InkBounds(grab, QRectF(kX + 40, kY + 125, 100, 40), kWhite);
    ASSERT_FALSE(captionInk.isNull());
    EXPECT_NEAR(captionInk.left(), expectedCaption.left(), 1.5);
    EXPECT_NEAR(captionInk.top(), expectedCaption.top(), 1.5);
}

INSTANTIATE_TEST_SUITE_P(
    Values, GaugeCaseTest,
    ::testing::Values(
        GaugeCase{"celsius_7", 7, 1, "7", {70, 55}, kCelsius, {102, 65}, 25, {12}, {40, 180, 300}},
        GaugeCase{"celsius_45",
                  45,
                  1,
                  "45",
                  {55, 55},
                  kCelsius,
                  {112, 65},
                  162,
                  {10, 90, 150},
                  {175, 270, 350}},
        GaugeCase{"fahrenheit_45",
                  45,
                  0,
                  "113",
                  {40, 55},
                  kFahrenheit,
                  {122, 65},
                  162,
                  {10, 90, 150},
                  {175, 270, 350}},
        GaugeCase{"celsius_120_closes_the_circle",
                  120,
                  1,
                  "120",
                  {40, 55},
                  kCelsius,
                  {122, 65},
                  432,
                  {0, 45, 90, 180, 270, 350},
                  {}},
        GaugeCase{"fahrenheit_minus_40_runs_counter_clockwise",
                  -40,
                  0,
                  "-40",
                  {40, 55},
                  kFahrenheit,
                  {122, 65},
                  -144,
                  {350, 270, 230},
                  {10, 90, 200}}),
    [](const ::testing::TestParamInfo<GaugeCase>& info) { return std::string(info.param.name); });

TEST(GaugeTextTest, FahrenheitIsRoundedToAWholeNumber) {
    const struct {
        std::int32_t celsius;
        int unit;
        const char* text;
    } cases[] = {
        {45, 0, "113"},  {-40, 0, "-40"}, {37, 0, "99"}, {36, 0, "97"}, {0, 0, "32"},
        {100, 0, "212"}, {-18, 0, "-0"},  {45, 1, "45"}, {-5, 7, "-5"}, {5000, 0, "9032"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GaugeValueText(c.celsius, c.unit), QString::fromUtf8(c.text)) << c.celsius;
}

TEST(GaugeTextTest, SweepIsTruncatedTowardZero) {
    const struct {
        std::int32_t celsius;
        std::int32_t sweep;
    } cases[] = {{45, 162}, {7, 25}, {-40, -144}, {120, 432}, {1, 3},
                 {-1, -3},  {5, 18}, {35, 126},   {0, 0},     {2147483647, 2000000000}};
    for (const auto& c : cases)
        EXPECT_EQ(GaugeSweep(c.celsius), c.sweep) << c.celsius;
}

TEST_F(GaugeTest, TextPositionsFollowTheNumberOfCharacters) {
    ArcGauge gauge(&host_);
    Place(gauge);
    const struct {
        std::int32_t value;
        QPointF valuePosition;
        QPointF unitPosition;
    } steps[] = {
        {45, {55, 55}, {112, 65}},      // 2 characters
        {1000, {25, 55}, {112, 65}},    // 4: the unit stays where it was
        {10000, {22, 55}, {112, 65}},   // 5
        {100000, {22, 55}, {112, 65}},  // 6: both stay
        {-5, {55, 55}, {112, 65}},      // 2
        {8, {70, 55}, {102, 65}},       // 1
        {-100, {25, 55}, {102, 65}},    // 4
    };
    for (const auto& step : steps) {
        gauge.SetValue(ArcGauge::kGpu, step.value, 1);
        EXPECT_EQ(gauge.valuePosition(), step.valuePosition) << step.value;
        EXPECT_EQ(gauge.unitPosition(), step.unitPosition) << step.value;
    }
    EXPECT_EQ(gauge.caption(), QStringLiteral("GPU"));
    gauge.SetValue(5, 9, 1);
    EXPECT_EQ(gauge.caption(), QStringLiteral("GPU"));
}

TEST_F(GaugeTest, RepaintsOnlyWhenValueOrUnitChanges) {
    ArcGauge gauge(&host_);
    Place(gauge);
    host_.ShowAndWait();
    PaintCounter paints(gauge);

    gauge.SetValue(ArcGauge::kCpu, 45, 1);
    ProcessPaints();
    EXPECT_EQ(paints.count(), 1);
    gauge.SetValue(ArcGauge::kCpu, 45, 1);
    ProcessPaints();
    EXPECT_EQ(paints.count(), 1);
    // A new unit alone repaints with the new texts and the same arc.
    gauge.SetValue(ArcGauge::kCpu, 45, 0);
    ProcessPaints();
    EXPECT_EQ(paints.count(), 2);
    EXPECT_EQ(gauge.valueText(), QStringLiteral("113"));
    EXPECT_EQ(gauge.sweep(), 162);
}

TEST_F(GaugeTest, BeforeTheFirstValueShowsTheRingAndTrackAlone) {
    ArcGauge gauge(&host_);
    Place(gauge);
    host_.ShowAndWait();
    const QImage grab = Grab(host_);
    EXPECT_TRUE(InkBounds(grab, QRectF(kX, kY, 190, 190), kWhite, 100).isNull());
    for (qreal degrees : {0.0, 5.0, 90.0, 355.0})
        EXPECT_TRUE(Near(OnCircle(grab, degrees), kTrack, 3)) << degrees;
    EXPECT_EQ(At(grab, kX + 95, kY + 95), kRing);
    EXPECT_TRUE(gauge.valueText().isEmpty());
    EXPECT_TRUE(gauge.caption().isEmpty());

    // The first value always repaints, whatever it is.
    PaintCounter paints(gauge);
    gauge.SetValue(ArcGauge::kCpu, 0, 0);
    ProcessPaints();
    EXPECT_EQ(paints.count(), 1);
}

// An absent temperature: the ring and its track alone, no arc and no text; the next value shows
// again whatever it is.
TEST_F(GaugeTest, AbsentTemperatureShowsTheRingAlone) {
    ArcGauge gauge(&host_);
    Place(gauge);
    host_.ShowAndWait();
    gauge.SetValue(ArcGauge::kGpu, 45, 1);
    ProcessPaints();
    ASSERT_TRUE(Near(OnCircle(Grab(host_), 90.0), kArc, 3));

    PaintCounter paints(gauge);
    gauge.SetAbsent();
    ProcessPaints();
    EXPECT_EQ(paints.count(), 1);
    gauge.SetAbsent();
    ProcessPaints();
    EXPECT_EQ(paints.count(), 1) << "absent again repaints nothing";
    EXPECT_TRUE(gauge.isAbsent());
    const QImage grab = Grab(host_);
    EXPECT_TRUE(InkBounds(grab, QRectF(kX, kY, 190, 190), kWhite, 100).isNull());
    for (qreal degrees : {5.0, 90.0, 150.0, 355.0})
        EXPECT_TRUE(Near(OnCircle(grab, degrees), kTrack, 3)) << degrees;
    EXPECT_TRUE(gauge.valueText().isEmpty());
    EXPECT_TRUE(gauge.unitText().isEmpty());
    EXPECT_EQ(gauge.sweep(), 0);

    // The same value as before the absence shows again.
    gauge.SetValue(ArcGauge::kGpu, 45, 1);
    ProcessPaints();
    EXPECT_FALSE(gauge.isAbsent());
    EXPECT_EQ(gauge.valueText(), QStringLiteral("45"));
    EXPECT_EQ(gauge.caption(), QStringLiteral("GPU"));
    EXPECT_TRUE(Near(OnCircle(Grab(host_), 90.0), kArc, 3));
}

TEST_F(GaugeTest, ShowsThePaintingBeneathCapturedAtItsFirstPaint) {
    // A ring with transparent corners: they show what the parent painted at the first paint.
    ring_ = folder_.Write("Progress.png", test::Framed(190, 190, 20, kRing));
    ArcGauge gauge(&host_);
    Place(gauge);
    host_.ShowAndWait();
    EXPECT_EQ(At(Grab(host_), kX + 2, kY + 2), kBackground);
    host_.SetColour(QColor(120, 0, 0));
    gauge.SetValue(ArcGauge::kCpu, 45, 1);
    ProcessPaints();
    const QImage grab = Grab(host_);
    EXPECT_EQ(At(grab, kX + 2, kY + 2), kBackground);
    EXPECT_EQ(At(grab, kX - 2, kY + 2), QColor(120, 0, 0));
    EXPECT_TRUE(Near(OnCircle(grab, 90), kArc, 3));
}

TEST_F(GaugeTest, MissingRingMakesAZeroSizeGauge) {
    ArcGauge gauge(&host_);
    gauge.SetFonts(SkinFontFamily());
    gauge.SetPosition(kX, kY);
    gauge.LoadRingImage(folder_.Missing("Gone.png"));
    host_.ShowAndWait();
    gauge.SetValue(ArcGauge::kCpu, 45, 1);
    ProcessPaints();
    EXPECT_EQ(gauge.geometry(), QRect(kX, kY, 0, 0));
    EXPECT_EQ(At(Grab(host_), kX + 95, kY + 95), kBackground);
}

TEST_F(GaugeTest, DrawsTheTwoXRingAtRatioTwo) {
    ring_ = folder_.WriteWith2x("Progress.png", Solid(190, 190, kRing), Solid(380, 380, Qt::red));
    ArcGauge gauge(&host_);
    Place(gauge);
    host_.ShowAndWait();
    EXPECT_EQ(gauge.geometry(), QRect(kX, kY, 190, 190));
    EXPECT_EQ(At(Grab(host_), kX + 95, kY + 95), Ratio() > 1 ? QColor(Qt::red) : kRing);
}

}  // namespace
}  // namespace tqv
