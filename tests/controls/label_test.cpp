// The text label on a shown window: where its text stands for both alignments, repainting only
// on a change, the background captured once, fonts at 96 dots per inch and the fallback family,
// eliding.
#include "controls/text_label.h"

#include <gtest/gtest.h>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

#include "controls/skin_text.h"
#include "tests/controls/controls_test_support.h"

namespace tqv {
namespace {

using test::At;
using test::Grab;
using test::Host;
using test::InkBounds;
using test::PaintCounter;
using test::ProcessPaints;

const QColor kBackground(20, 30, 60);
const QColor kWhite(255, 255, 255);

class LabelTest : public ::testing::Test {
  protected:
    // A label configured the way the pages do it.
    void Configure(TextLabel& label, QRect box, int alignment, qreal points = 13,
                   const QString& family = SkinFontFamily()) {
        label.SetTextBrush(0xFFFFFFFF);
        label.CreateTextFont(family, points);
        label.SetBox(box.x(), box.y(), box.width(), box.height());
        label.SetAlignment(alignment);
    }

    // Where the ink of `text` must lie when its line box has its top-left corner at `topLeft`.
    QRectF ExpectedInk(const QString& text, qreal points, QPointF topLeft) {
        const QFont font = SkinFont(SkinFontFamily(), points, false);
        const QFontMetricsF metrics(font, &host_);
        return metrics.tightBoundingRect(text).translated(topLeft.x(),
                                                          topLeft.y() + metrics.ascent());
    }

    static void ExpectNear(const QRectF& actual, const QRectF& expected, qreal tolerance = 1.5) {
        ASSERT_FALSE(actual.isNull());
        EXPECT_NEAR(actual.left(), expected.left(), tolerance);
        EXPECT_NEAR(actual.right(), expected.right(), tolerance);
        EXPECT_NEAR(actual.top(), expected.top(), tolerance);
        EXPECT_NEAR(actual.bottom(), expected.bottom(), tolerance);
    }

    Host host_{kBackground};
};

TEST_F(LabelTest, RightAlignmentEndsAtTheRightEdgeCentredOnTheMiddle) {
    TextLabel label(&host_);
    Configure(label, QRect(25, 30, 130, 25), TextLabel::kAlignRightCentre);
    label.SetText(QStringLiteral("Mainboard"));
    host_.ShowAndWait();

    const QFont font = SkinFont(SkinFontFamily(), 13, false);
    const QFontMetricsF metrics(font, &host_);
    const QString text = QStringLiteral("Mainboard");
    // Advance ending at x = 130, line box (ascent + descent) centred on y = 12.5.
    const QPointF topLeft(25 + 130 - metrics.horizontalAdvance(text),
                          30 + 12.5 - (metrics.ascent() + metrics.descent()) / 2);
    const QRectF ink = InkBounds(Grab(host_), QRectF(0, 0, 300, 100), kWhite);
    ExpectNear(ink, ExpectedInk(text, 13, topLeft));
    EXPECT_LE(ink.right(), 155);
    EXPECT_GE(ink.right(), 152);
}

TEST_F(LabelTest, LeftAlignmentStartsAtTheTopLeftCorner) {
    TextLabel label(&host_);
    Configure(label, QRect(170, 30, 400, 25), TextLabel::kAlignLeftTop);
    label.SetText(QStringLiteral("Intel Core i7"));
    host_.ShowAndWait();
    const QRectF ink = InkBounds(Grab(host_), QRectF(0, 0, 700, 100), kWhite);
    ExpectNear(ink, ExpectedInk(QStringLiteral("Intel Core i7"), 13, QPointF(170, 30)));
    EXPECT_GE(ink.left(), 170);
}

TEST_F(LabelTest, TextWiderThanTheBoxIsCutAtItsEdge) {
    TextLabel label(&host_);
    Configure(label, QRect(170, 30, 60, 25), TextLabel::kAlignLeftTop);
    label.SetText(QStringLiteral("A value far wider than sixty pixels"));
    host_.ShowAndWait();
    const QRectF ink = InkBounds(Grab(host_), QRectF(0, 0, 700, 100), kWhite);
    ASSERT_FALSE(ink.isNull());
    EXPECT_LE(ink.right(), 230);
    EXPECT_GE(ink.right(), 226);
}

TEST_F(LabelTest, AnElidingLabelEndsATooWideTextWithAnEllipsisAndGivesItAsTheToolTip) {
    TextLabel label(&host_);
    Configure(label, QRect(170, 30, 120, 25), TextLabel::kAlignLeftTop);
    label.SetElided(true);
    const QString wide = QStringLiteral("A value far wider than one hundred and twenty pixels");
    label.SetText(wide);
    host_.ShowAndWait();

    EXPECT_EQ(label.text(), wide);
    EXPECT_TRUE(label.shownText().endsWith(QChar(0x2026))) << label.shownText().toStdString();
    EXPECT_LT(label.shownText().size(), wide.size());
    EXPECT_EQ(label.toolTip(), wide);
    const QRectF ink = InkBounds(Grab(host_), QRectF(0, 0, 700, 100), kWhite);
    ASSERT_FALSE(ink.isNull());
    EXPECT_LE(ink.right(), 290);
    // The ellipsis stands near the right edge, not the text cut in the middle of a letter.
    EXPECT_GE(ink.right(), 270);

    // A text that fits is drawn whole and has no tool tip; so is any text in a box wide enough.
    label.SetText(QStringLiteral("Short"));
    EXPECT_EQ(label.shownText(), QStringLiteral("Short"));
    EXPECT_TRUE(label.toolTip().isEmpty());
    label.SetText(wide);
    label.SetBox(170, 30, 700, 25);
    EXPECT_EQ(label.shownText(), wide);
    EXPECT_TRUE(label.toolTip().isEmpty());
}

TEST_F(LabelTest, RepaintsOnlyWhenTheTextChanges) {
    TextLabel label(&host_);
    Configure(label, QRect(200, 244, 90, 25), TextLabel::kAlignRightCentre, 11);
    host_.ShowAndWait();
    PaintCounter paints(label);

    label.SetText(QStringLiteral("37 %"));
    ProcessPaints();
    EXPECT_EQ(paints.count(), 1);
    label.SetText(QStringLiteral("37 %"));
    ProcessPaints();
    EXPECT_EQ(paints.count(), 1);
    label.SetText(QStringLiteral("38 %"));
    ProcessPaints();
    EXPECT_EQ(paints.count(), 2);
}

TEST_F(LabelTest, EmptyTextShowsTheBackgroundAlone) {
    TextLabel label(&host_);
    Configure(label, QRect(200, 244, 90, 25), TextLabel::kAlignRightCentre, 11);
    label.SetText(QStringLiteral("4200 MHz"));
    host_.ShowAndWait();
    ASSERT_FALSE(InkBounds(Grab(host_), QRectF(200, 244, 90, 25), kWhite).isNull());
    label.SetText(QString());
    ProcessPaints();
    EXPECT_TRUE(InkBounds(Grab(host_), QRectF(200, 244, 90, 25), kWhite, 200).isNull());
}

TEST_F(LabelTest, KeepsTheBackgroundCapturedAtItsFirstPaint) {
    TextLabel label(&host_);
    Configure(label, QRect(200, 244, 90, 25), TextLabel::kAlignRightCentre, 11);
    label.SetText(QStringLiteral("1"));
    host_.ShowAndWait();
    EXPECT_TRUE(label.backgroundCaptured());
    host_.SetColour(QColor(120, 0, 0));
    label.SetText(QStringLiteral("2"));
    ProcessPaints();
    const QImage grab = Grab(host_);
    EXPECT_EQ(At(grab, 205, 256), kBackground);
    EXPECT_EQ(At(grab, 195, 256), QColor(120, 0, 0));
}

TEST_F(LabelTest, WithoutFontOrBrushDrawsNoText) {
    TextLabel noFont(&host_);
    noFont.SetTextBrush(0xFFFFFFFF);
    noFont.SetBox(200, 244, 90, 25);
    noFont.SetText(QStringLiteral("88"));
    TextLabel noBrush(&host_);
    noBrush.CreateTextFont(SkinFontFamily(), 11);
    noBrush.SetBox(200, 290, 90, 25);
    noBrush.SetText(QStringLiteral("88"));
    host_.ShowAndWait();
    EXPECT_TRUE(InkBounds(Grab(host_), QRectF(0, 0, 400, 400), kWhite, 200).isNull());
}

TEST_F(LabelTest, MissingFamilyStillShowsTheText) {
    TextLabel label(&host_);
    Configure(label, QRect(200, 244, 90, 25), TextLabel::kAlignRightCentre, 11,
              QStringLiteral("No Such Family Anywhere"));
    label.SetText(QStringLiteral("55 W"));
    host_.ShowAndWait();
    EXPECT_FALSE(InkBounds(Grab(host_), QRectF(200, 244, 90, 25), kWhite).isNull());
}

TEST(SkinFontTest, SkinFamilyFallsBackOnNotoSansCjk) {
    if (!QFontDatabase::hasFamily(QStringLiteral("Noto Sans CJK SC")))
        GTEST_SKIP() << "fonts-noto-cjk is not installed (tools/install-deps.sh installs it)";
    const QFont font = SkinFont(SkinFontFamily(), 11, false);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Noto Sans CJK SC"));
    EXPECT_TRUE(QFontInfo(SkinFont(SkinFontFamily(), 33, true)).bold());
}

TEST(SkinFontTest, PointsAreTakenAt96DotsPerInchOnAnyDevice) {
    const QFont font = SkinFont(SkinFontFamily(), 11, false);
    QImage at96(10, 10, QImage::Format_ARGB32_Premultiplied);
    at96.setDotsPerMeterX(3780);
    at96.setDotsPerMeterY(3780);
    QImage at144 = at96;
    at144.setDotsPerMeterX(5669);
    at144.setDotsPerMeterY(5669);
    ASSERT_EQ(at96.logicalDpiY(), 96);
    ASSERT_EQ(at144.logicalDpiY(), 144);
    // 11 points at 96 dots per inch: an em of 14.67 pixels.
    const QFontMetricsF metrics96(FontForDevice(font, &at96), &at96);
    const QFontMetricsF metrics144(FontForDevice(font, &at144), &at144);
    EXPECT_NEAR(metrics144.height(), metrics96.height(), 0.5);
    EXPECT_NEAR(FontForDevice(font, &at144).pointSizeF(), 11.0 * 96 / 144, 1e-9);
}

}  // namespace
}  // namespace tqv
