// The image view on a shown window: nothing painted before a picture is loaded, the picture at
// its own size from the top-left corner and cut at the view's edges, loading without redraw,
// missing pictures and the @2x picture.
#include "controls/image_view.h"

#include <gtest/gtest.h>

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
const QColor kPicture(200, 120, 0);

class ImageViewTest : public ::testing::Test {
  protected:
    SkinFolder folder_;
    Host host_{kBackground};
};

TEST_F(ImageViewTest, NeverLoadedPaintsNothing) {
    ImageView view(&host_);
    view.setGeometry(470, 130, 100, 80);
    host_.ShowAndWait();
    const QImage grab = Grab(host_);
    for (QPoint p : {QPoint(470, 130), QPoint(520, 170), QPoint(569, 209)})
        EXPECT_EQ(At(grab, p.x(), p.y()), kBackground);
    EXPECT_EQ(view.pictureWidth(), 0u);
    EXPECT_FALSE(view.hasPicture());
}

TEST_F(ImageViewTest, ShowsThePictureAtItsSizeFromTheTopLeftCorner) {
    ImageView view(&host_);
    view.setGeometry(470, 130, 100, 80);
    view.LoadPicture(folder_.Write("CTempC_H.png", Solid(50, 40, kPicture)), true);
    host_.ShowAndWait();
    EXPECT_EQ(view.pictureWidth(), 50u);
    EXPECT_EQ(view.pictureHeight(), 40u);
    EXPECT_EQ(view.geometry(), QRect(470, 130, 100, 80));  // loading does not move or resize
    const QImage grab = Grab(host_);
    EXPECT_EQ(At(grab, 470, 130), kPicture);
    EXPECT_EQ(At(grab, 519, 169), kPicture);
    EXPECT_EQ(At(grab, 520, 150), kBackground);
    EXPECT_EQ(At(grab, 490, 170), kBackground);
}

TEST_F(ImageViewTest, PictureLargerThanTheViewIsCutAtItsEdges) {
    ImageView view(&host_);
    view.setGeometry(75, 110, 60, 30);
    view.LoadPicture(folder_.Write("Tft_Cpu.png", Solid(200, 200, kPicture)), true);
    host_.ShowAndWait();
    const QImage grab = Grab(host_);
    EXPECT_EQ(At(grab, 134, 139), kPicture);
    EXPECT_EQ(At(grab, 135, 120), kBackground);
    EXPECT_EQ(At(grab, 100, 140), kBackground);
}

TEST_F(ImageViewTest, RepaintsOnLoadOnlyWhenAsked) {
    ImageView view(&host_);
    view.setGeometry(470, 130, 50, 40);
    host_.ShowAndWait();
    PaintCounter paints(view);
    const QString path = folder_.Write("CFreq_H.png", Solid(50, 40, kPicture));
    view.LoadPicture(path, false);
    ProcessPaints();
    EXPECT_EQ(paints.count(), 0);
    EXPECT_EQ(view.pictureWidth(), 50u);
    view.LoadPicture(path, true);
    ProcessPaints();
    EXPECT_EQ(paints.count(), 1);
}

TEST_F(ImageViewTest, MissingPictureStoresZeroSizeAndPaintsNothing) {
    ImageView view(&host_);
    view.setGeometry(470, 130, 50, 40);
    view.LoadPicture(folder_.Write("CRpm_H.png", Solid(50, 40, kPicture)), true);
    view.LoadPicture(folder_.Missing("CRpm_V.png"), true);
    EXPECT_EQ(view.pictureWidth(), 0u);
    EXPECT_EQ(view.pictureHeight(), 0u);
    // The page sizes the view from the stored size.
    view.setGeometry(500, 85, static_cast<int>(view.pictureWidth()),
                     static_cast<int>(view.pictureHeight()));
    host_.ShowAndWait();
    EXPECT_EQ(view.geometry().size(), QSize(0, 0));
    EXPECT_EQ(At(Grab(host_), 480, 140), kBackground);
}

TEST_F(ImageViewTest, DrawsTheTwoXPictureAtRatioTwo) {
    ImageView view(&host_);
    view.setGeometry(470, 130, 50, 40);
    view.LoadPicture(
        folder_.WriteWith2x("GFreq_H.png", Solid(50, 40, kPicture), Solid(100, 80, Qt::blue)),
        true);
    host_.ShowAndWait();
    EXPECT_EQ(view.pictureWidth(), 50u);
    EXPECT_EQ(At(Grab(host_), 490, 150), Ratio() > 1 ? QColor(Qt::blue) : kPicture);
}

}  // namespace
}  // namespace tqv
