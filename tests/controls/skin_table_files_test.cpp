// The picture-file table against the rendered skin: every name of the table is a picture in the
// portable folder's Resources/ with its @2x picture of twice the size, Resources/ holds nothing
// else, and the compiled-in backgrounds load and cut as the windows need them.
#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegion>
#include <QSet>
#include <string>

#include "controls/skin_file_table.h"
#include "controls/skin_image.h"

namespace tqv {
namespace {

const QString kResources = QStringLiteral(TQV_PORTABLE_DIR "/Resources/");

TEST(SkinTableFilesTest, EveryTableNameIsARenderedPictureWithItsTwoX) {
    QSet<QString> expected;
    for (std::string_view name : DistinctSkinFiles()) {
        const QString file = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
        const auto image = LoadSkinImage(kResources + file);
        EXPECT_EQ(image->status(), SkinImage::Status::Ok) << file.toStdString();
        EXPECT_FALSE(image->IsEmpty()) << file.toStdString();
        const QSize twoX = QImageReader(TwoXPathOf(kResources + file)).size();
        EXPECT_EQ(twoX, QSize(2 * static_cast<int>(image->width()),
                              2 * static_cast<int>(image->height())))
            << file.toStdString();
        expected << file << QFileInfo(TwoXPathOf(file)).fileName();
    }
    EXPECT_EQ(expected.size(), 2 * 82);
    const QStringList present = QDir(kResources).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(QSet<QString>(present.begin(), present.end()), expected);
}

TEST(SkinTableFilesTest, BackgroundsLoadAndCutTheirShapes) {
    const struct {
        int id;
        QSize size;
        bool fullRectangle;
    } backgrounds[] = {{333, {1051, 601}, false},
                       {334, {720, 421}, false},
                       {335, {720, 421}, false},
                       {336, {83, 101}, false},
                       {338, {720, 421}, true}};
    for (const auto& b : backgrounds) {
        std::unique_ptr<SkinImage> image;
        ASSERT_TRUE(LoadPngResource(b.id, image)) << b.id;
        EXPECT_EQ(QSize(static_cast<int>(image->width()), static_cast<int>(image->height())),
                  b.size)
            << b.id;
        QRegion region;
        CutRegionFromAlpha(*image, region);
        const QRegion full(0, 0, b.size.width(), b.size.height());
        EXPECT_EQ(region.xored(full).isEmpty(), b.fullRectangle) << b.id;
        EXPECT_TRUE(region.contains(QPoint(b.size.width() / 2, b.size.height() / 2))) << b.id;
        // A rounded corner or a frame that is not fully opaque leaves the corner pixel out.
        EXPECT_EQ(region.contains(QPoint(0, 0)), b.fullRectangle) << b.id;
    }
}

}  // namespace
}  // namespace tqv
