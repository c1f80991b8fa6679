// Skin pictures: the file-name table, the Resources folder, loading from files and from the
// program's resources (with their @2x pictures), and window shapes cut from alpha.
#include "controls/skin_image.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <set>
#include <string>

#include "controls/skin_file_table.h"
#include "tests/controls/controls_test_support.h"

namespace tqv {
namespace {

using test::Near;
using test::Ratio;
using test::SkinFolder;
using test::Solid;

TEST(SkinFileTableTest, HoldsNinetyThreeEntriesWithSevenEmpty) {
    ASSERT_EQ(SkinFileTable.size(), 93u);
    std::set<int> empty;
    for (int i = 0; i < kSkinFileCount; ++i) {
        if (SkinFileTable[static_cast<std::size_t>(i)].empty())
            empty.insert(i);
        EXPECT_LT(SkinFileTable[static_cast<std::size_t>(i)].size(), 20u) << i;
    }
    EXPECT_EQ(empty, (std::set<int>{22, 25, 68, 74, 80, 86, 92}));
    EXPECT_EQ(NonEmptySkinFiles().size(), 86u);
    const auto distinct = DistinctSkinFiles();
    EXPECT_EQ(distinct.size(), 82u);
    EXPECT_EQ(std::set<std::string_view>(distinct.begin(), distinct.end()).size(), 82u);
}

TEST(SkinFileTableTest, EntriesStandAtTheirIndices) {
    const struct {
        int index;
        const char* name;
    } cases[] = {
        {0, "Set.png"},
        {1, "Set_P.png"},
        {2, "Set_H.png"},
        {kSkinClose, "Close.png"},
        {kSkinHdInfo + 2, "HD_Info_H.png"},
        {21, "Slider.png"},
        {23, "Slider_H.png"},
        {24, "Progress.png"},
        {26, "Progress_H.png"},
        {48, "Open.png"},
        {49, "Open_H.png"},
        {50, "Open_H.png"},
        {54, "CBox.png"},
        {55, "CBox_H.png"},
        {60, "Animation.png"},
        {65, "Turn_H.png"},
        {66, "Tft_Cpu.png"},
        {67, "Tft_Gpu.png"},
        {69, "CTempF_H.png"},
        {70, "CTempC_H.png"},
        {73, "CPower_H.png"},
        {75, "GTempF_H.png"},
        {81, "CTempF_V.png"},
        {87, "GTempF_V.png"},
        {91, "GPower_V.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SkinFileTable[static_cast<std::size_t>(c.index)], c.name) << c.index;
}

TEST(SkinFolderTest, ResourcesFolderFollowsTheModuleFolder) {
    EXPECT_EQ(ModuleFolder("/opt/tqv/tarquelonvist"), "/opt/tqv/");
    EXPECT_EQ(ModuleFolder("/tarquelonvist"), "/");
    EXPECT_EQ(ModuleFolder("tarquelonvist"), "");
    EXPECT_EQ(ResourcesFolder("/opt/tqv/"), "/opt/tqv/Resources/");
    EXPECT_EQ(ResourcesFolder(ModuleFolder("tarquelonvist")), "Resources/");
    EXPECT_EQ(SkinFilePath("/opt/tqv/Resources/", kSkinSlider), "/opt/tqv/Resources/Slider.png");
    EXPECT_EQ(SkinFilePath("Resources/", 92), "Resources/");
    EXPECT_EQ(TwoXPathOf("/a/Set.png"), "/a/Set@2x.png");
    EXPECT_EQ(TwoXPathOf(":/skin/333.png"), ":/skin/333@2x.png");
    EXPECT_EQ(TwoXPathOf("/a.b/Set"), "/a.b/Set@2x");
}

// Sets the skin language for one test and puts English back after it.
class SkinLanguageTest : public ::testing::Test {
  protected:
    void SetUp() override { SetSkinLanguage(QStringLiteral("zh_CN")); }
    void TearDown() override { SetSkinLanguage(QString()); }
};

TEST_F(SkinLanguageTest, FilesComeFromTheLanguagesFolderWhereItHasACopy) {
    SkinFolder folder;
    const QString english = folder.Write("HD_Mon.png", Solid(4, 4, QColor(1, 2, 3)));
    ASSERT_TRUE(QDir().mkpath(folder.resources() + "zh_CN"));
    const QString chinese = folder.Write("zh_CN/HD_Mon.png", Solid(6, 6, QColor(3, 2, 1)));
    folder.Write("Slider.png", Solid(4, 4, QColor(1, 2, 3)));

    EXPECT_EQ(SkinLanguage(), "zh_CN");
    EXPECT_EQ(SkinFilePath(folder.resources(), kSkinHdMon), chinese);
    // No copy in the language: the English picture; none at all: the English path, which loads
    // as an empty picture as before.
    EXPECT_EQ(SkinFilePath(folder.resources(), kSkinSlider), folder.resources() + "Slider.png");
    EXPECT_EQ(SkinFilePath(folder.resources(), kSkinClose), folder.resources() + "Close.png");
    EXPECT_TRUE(LoadSkinImage(SkinFilePath(folder.resources(), kSkinClose))->IsEmpty());
    EXPECT_EQ(SkinFilePath(folder.resources(), 92), folder.resources());
    EXPECT_EQ(LoadSkinImage(SkinFilePath(folder.resources(), kSkinHdMon))->width(), 6u);

    SetSkinLanguage(QString());
    EXPECT_EQ(SkinFilePath(folder.resources(), kSkinHdMon), english);
}

TEST_F(SkinLanguageTest, ResourcesComeFromTheLanguagesFolderWhereItHasACopy) {
    std::unique_ptr<SkinImage> slot;
    ASSERT_TRUE(LoadPngResource(901, slot));
    EXPECT_EQ(slot->path(), ":/skin/zh_CN/901.png");
    EXPECT_EQ(slot->width(), 20u);
    ASSERT_TRUE(LoadPngResource(902, slot));
    EXPECT_EQ(slot->path(), ":/skin/902.png");
    EXPECT_FALSE(LoadPngResource(999, slot));
}

TEST(LoadSkinImageTest, ReadsSizeAndPixels) {
    SkinFolder folder;
    const auto image = LoadSkinImage(folder.Write("Set.png", Solid(30, 20, QColor(1, 2, 3))));
    EXPECT_EQ(image->status(), SkinImage::Status::Ok);
    EXPECT_EQ(image->origin(), SkinImage::Origin::File);
    EXPECT_EQ(image->width(), 30u);
    EXPECT_EQ(image->height(), 20u);
    EXPECT_EQ(image->pixels().pixelColor(5, 5), QColor(1, 2, 3));
}

TEST(LoadSkinImageTest, PictureWithoutAlphaReadsOpaque) {
    SkinFolder folder;
    QImage rgb(8, 8, QImage::Format_RGB888);
    rgb.fill(QColor(9, 8, 7));
    const auto image = LoadSkinImage(folder.Write("Rgb.png", rgb));
    EXPECT_EQ(image->pixels().pixelColor(3, 3).alpha(), 255);
}

TEST(LoadSkinImageTest, MissingOrBrokenFileGivesZeroSize) {
    SkinFolder folder;
    QFile broken(folder.resources() + "Broken.png");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\x89PNG\r\n\x1a\n garbage");
    broken.close();
    // A @2x picture alone does not make a picture.
    folder.Write("Only2x@2x.png", Solid(4, 4, Qt::red));

    const struct {
        const char* name;
        SkinImage::Status status;
    } cases[] = {
        {"Absent.png", SkinImage::Status::FileNotFound},
        {"Broken.png", SkinImage::Status::Undecodable},
        {"Only2x.png", SkinImage::Status::FileNotFound},
        {"", SkinImage::Status::FileNotFound},
    };
    for (const auto& c : cases) {
        const auto image = LoadSkinImage(folder.resources() + c.name);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width(), 0u) << c.name;
        EXPECT_EQ(image->height(), 0u) << c.name;
        EXPECT_TRUE(image->IsEmpty());
        EXPECT_EQ(image->status(), c.status) << c.name;
    }
}

// Draws the picture into a 10 x 10 logical image at the screen's ratio.
QColor DrawnColour(const SkinImage& image) {
    const qreal ratio = Ratio();
    QImage target(static_cast<int>(10 * ratio), static_cast<int>(10 * ratio),
                  QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    target.fill(Qt::black);
    QPainter painter(&target);
    image.Draw(painter, QRectF(0, 0, 10, 10));
    painter.end();
    return test::At(target, 5, 5);
}

TEST(LoadSkinImageTest, DrawsFromTheTwoXPictureAboveRatioOne) {
    SkinFolder folder;
    const auto image = LoadSkinImage(
        folder.WriteWith2x("Set.png", Solid(10, 10, Qt::red), Solid(20, 20, Qt::blue)));
    EXPECT_EQ(image->width(), 10u);
    EXPECT_EQ(DrawnColour(*image), Ratio() > 1 ? QColor(Qt::blue) : QColor(Qt::red));

    const auto without = LoadSkinImage(folder.Write("Min.png", Solid(10, 10, Qt::green)));
    EXPECT_EQ(DrawnColour(*without), QColor(Qt::green));
}

TEST(LoadPngResourceTest, LoadsIntoTheSlotOrLeavesItAlone) {
    std::unique_ptr<SkinImage> slot;
    ASSERT_TRUE(LoadPngResource(901, slot));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->origin(), SkinImage::Origin::Resource);
    EXPECT_EQ(slot->width(), 40u);
    EXPECT_EQ(slot->height(), 30u);
    // The size comes from the 1x picture, the drawing from the @2x one where the ratio asks.
    EXPECT_EQ(Near(DrawnColour(*slot), Ratio() > 1 ? QColor(150, 30, 90) : QColor(30, 90, 150)),
              true);

    const SkinImage* before = slot.get();
    EXPECT_FALSE(LoadPngResource(999, slot));
    EXPECT_FALSE(LoadPngResource(904, slot));
    EXPECT_EQ(slot.get(), before);

    std::unique_ptr<SkinImage> empty;
    EXPECT_FALSE(LoadPngResource(999, empty));
    EXPECT_EQ(empty, nullptr);
}

TEST(CutRegionFromAlphaTest, KeepsExactlyThePixelsOfAlpha255) {
    std::unique_ptr<SkinImage> background;
    ASSERT_TRUE(LoadPngResource(901, background));
    QRegion region(0, 0, 5, 5);  // whatever the caller held is replaced
    CutRegionFromAlpha(*background, region);

    const QImage reference(QStringLiteral(":/skin/901.png"));
    int inside = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool opaque = reference.pixelColor(x, y).alpha() == 255;
            EXPECT_EQ(region.contains(QPoint(x, y)), opaque) << x << "," << y;
            inside += opaque;
        }
    }
    // 1200 pixels, of which 4 corners, 5 in row 10 and 8 in column 20 are not opaque.
    EXPECT_EQ(inside, 1200 - 4 - 5 - 8);
    EXPECT_EQ(region.boundingRect(), QRect(0, 0, 40, 30));
    // The same shape as the one built pixel by pixel.
    QRegion slow;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            if (reference.pixelColor(x, y).alpha() == 255)
                slow += QRect(x, y, 1, 1);
        }
    }
    EXPECT_TRUE(region.xored(slow).isEmpty());
    EXPECT_LE(region.rectCount(), slow.rectCount());
}

TEST(CutRegionFromAlphaTest, NoAlphaGivesTheRectangleAndFullTransparencyNothing) {
    std::unique_ptr<SkinImage> rgb;
    ASSERT_TRUE(LoadPngResource(902, rgb));
    QRegion region;
    CutRegionFromAlpha(*rgb, region);
    EXPECT_EQ(region, QRegion(0, 0, 20, 10));

    std::unique_ptr<SkinImage> clear;
    ASSERT_TRUE(LoadPngResource(903, clear));
    CutRegionFromAlpha(*clear, region);
    EXPECT_TRUE(region.isEmpty());

    const auto missing = LoadSkinImage(QStringLiteral("/nonexistent/333.png"));
    CutRegionFromAlpha(*missing, region);
    EXPECT_TRUE(region.isEmpty());
}

}  // namespace
}  // namespace tqv
