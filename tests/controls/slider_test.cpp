// The value bar on a shown window: the integer fill rule, values outside the range (above it a
// full bar, below it ignored), repainting only on a change, missing pictures and the @2x
// pictures.
#include "controls/value_bar.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

#include "tests/controls/controls_test_support.h"

namespace tqv {
namespace {

using test::At;
using test::Grab;
using test::Host;
using test::PaintCounter;
using test::ProcessPaints;
using test::Ratio;
using test::SkinFolder;
using test::Solid;

const QColor kBackground(20, 30, 60);
const QColor kTrack(60, 60, 60);
const QColor kFill(87, 177, 227);
constexpr int kX = 25;
constexpr int kY = 230;

class SliderTest : public ::testing::Test {
  protected:
    SliderTest() {
        track_ = folder_.Write("Slider.png", Solid(200, 10, kTrack));
        fill_ = folder_.Write("Slider_H.png", Solid(50, 10, kFill));
    }

    void Place(ValueBar& bar, std::int32_t minimum, std::int32_t maximum) {
        bar.SetPosition(kX, kY);
        bar.SetRange(minimum, maximum);
        bar.LoadBarImages(track_, fill_);
    }

    // How many of the bar's columns show the fill.
    int FilledColumns() {
        ProcessPaints();
        const QImage grab = Grab(host_);
        int filled = 0;
        for (int x = 0; x < 200; ++x) {
            const QColor c = At(grab, kX + x, kY + 5);
            if (c == kFill) {
                ++filled;
            } else {
                EXPECT_EQ(c, kTrack) << "column " << x;
            }
        }
        return filled;
    }

    SkinFolder folder_;
    QString track_, fill_;
    Host host_{kBackground};
};

struct FillCase {
    const char* name;
    std::int32_t minimum;
    std::int32_t maximum;
    std::vector<std::int32_t> values;
    int fill;
};

void PrintTo(const FillCase& c, std::ostream* os) {
    *os << c.name;
}

class SliderFillTest : public SliderTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(SliderFillTest, FillsTheTrackByTheIntegerRule) {
    const FillCase& c = GetParam();
    ValueBar bar(&host_);
    Place(bar, c.minimum, c.maximum);
    host_.ShowAndWait();
    for (std::int32_t value : c.values)
        bar.SetValue(value);
    EXPECT_EQ(bar.fillWidth(), c.fill);
    EXPECT_EQ(FilledColumns(), c.fill);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SliderFillTest,
    ::testing::Values(FillCase{"load_37", 0, 100, {37}, 74},
                      FillCase{"load_100", 0, 100, {100}, 200},
                      FillCase{"load_101_fills", 0, 100, {37, 101}, 200},
                      FillCase{"load_negative_ignored", 0, 100, {37, -1}, 74},
                      FillCase{"load_back_to_0", 0, 100, {37, 0}, 0},
                      FillCase{"first_0_shows_nothing", 0, 100, {0}, 0},
                      FillCase{"clock_2500", 0, 5000, {2500}, 100},
                      FillCase{"clock_5400_fills", 0, 5000, {2500, 5400}, 200},
                      FillCase{"clock_5400_first_fills", 0, 5000, {5400}, 200},
                      FillCase{"above_then_back_in_range", 0, 5000, {5400, 2500}, 100},
                      FillCase{"int_max_fills", 0, 1000, {2147483647}, 200},
                      FillCase{"power_999_truncates", 0, 1000, {999}, 199},
                      FillCase{"power_1_truncates_to_0", 0, 1000, {1}, 0},
                      FillCase{"offset_range", 50, 150, {100}, 100},
                      FillCase{"empty_range", 0, 0, {0, 1}, 0}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

TEST_F(SliderTest, RepaintsOnlyWhenTheValueChanges) {
    ValueBar bar(&host_);
    Place(bar, 0, 100);
    host_.ShowAndWait();
    PaintCounter paints(bar);

    const struct {
        std::int32_t value;
        int paints;
    } steps[] = {{0, 0},   {37, 1}, {37, 1}, {101, 2}, {100, 2},
                 {150, 2}, {-5, 2}, {38, 3}, {38, 3},  {0, 4}};
    for (const auto& step : steps) {
        bar.SetValue(step.value);
        ProcessPaints();
        EXPECT_EQ(paints.count(), step.paints) << "after " << step.value;
    }
}

TEST_F(SliderTest, TakesTheTrackSizeAtItsPosition) {
    ValueBar bar(&host_);
    Place(bar, 0, 100);
    EXPECT_EQ(bar.geometry(), QRect(kX, kY, 200, 10));
}

TEST_F(SliderTest, MissingPicturesLeaveTheBarUnpainted) {
    ValueBar noTrack(&host_);
    noTrack.SetPosition(kX, kY);
    noTrack.LoadBarImages(folder_.Missing("Gone.png"), fill_);
    EXPECT_EQ(noTrack.geometry(), QRect(kX, kY, 0, 0));

    ValueBar noFill(&host_);
    noFill.SetPosition(kX, kY + 45);
    noFill.SetRange(0, 100);
    noFill.LoadBarImages(track_, folder_.Missing("Gone_H.png"));
    EXPECT_EQ(noFill.geometry(), QRect(kX, kY + 45, 200, 10));
    host_.ShowAndWait();
    noFill.SetValue(50);
    ProcessPaints();
    EXPECT_EQ(At(Grab(host_), kX + 10, kY + 50), kBackground);

    ValueBar emptyPath(&host_);
    emptyPath.SetPosition(kX, kY + 90);
    emptyPath.LoadBarImages(QString(), fill_);
    EXPECT_EQ(emptyPath.geometry(), QRect(0, 0, 0, 0));
}

TEST_F(SliderTest, DrawsTheTwoXTrackAtRatioTwo) {
    track_ = folder_.WriteWith2x("Slider.png", Solid(200, 10, kTrack), Solid(400, 20, Qt::green));
    ValueBar bar(&host_);
    Place(bar, 0, 100);
    host_.ShowAndWait();
    bar.SetValue(50);
    ProcessPaints();
    const QImage grab = Grab(host_);
    EXPECT_EQ(bar.geometry(), QRect(kX, kY, 200, 10));
    EXPECT_EQ(At(grab, kX + 50, kY + 5), kFill);
    EXPECT_EQ(At(grab, kX + 150, kY + 5), Ratio() > 1 ? QColor(Qt::green) : kTrack);
}

TEST(BarFillWidthTest, StaysInRangeForExtremeRanges) {
    EXPECT_EQ(BarFillWidth(200, 37, 0, 100), 74);
    EXPECT_EQ(BarFillWidth(200, 2147483647, 0, 2147483647), 200);
    EXPECT_EQ(BarFillWidth(200, 0, -2147483647 - 1, 2147483647), 100);
    EXPECT_EQ(BarFillWidth(200, 5, 5, 5), 0);
}

}  // namespace
}  // namespace tqv
