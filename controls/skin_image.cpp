#include "controls/skin_image.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPaintDevice>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <vector>

#include "controls/skin_file_table.h"

namespace tqv {
namespace {

// Decodes a picture into premultiplied ARGB (the format the raster painter draws fastest).
QImage Decode(const QString& path, SkinImage::Status* status) {
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) {
        if (status) {
            *status = reader.error() == QImageReader::FileNotFoundError
                          ? SkinImage::Status::FileNotFound
                          : SkinImage::Status::Undecodable;
        }
        return {};
    }
    if (status)
        *status = SkinImage::Status::Ok;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QString& Language() {
    static QString language;
    return language;
}

// "<folder><language>/<name>" when the skin language has a copy of the picture, else
// "<folder><name>": a picture without words, or one a language lacks, is the English one.
QString InLanguage(const QString& folder, const QString& name) {
    const QString& language = Language();
    if (!language.isEmpty() && !name.isEmpty()) {
        const QString translated = folder + language + u'/' + name;
        if (QFileInfo::exists(translated))
            return translated;
    }
    return folder + name;
}

// A maximal run of opaque pixels in one row, [left, right).
struct Run {
    int left;
    int right;
    friend bool operator==(const Run&, const Run&) = default;
};

}  // namespace

SkinImage::SkinImage(QString path, Origin origin) : path_(std::move(path)), origin_(origin) {}

const QImage& SkinImage::ForRatio(qreal ratio) const {
    if (ratio <= 1.0 || IsEmpty())
        return pixels_;
    if (!pixels2x_)
        pixels2x_ = Decode(TwoXPathOf(path_), nullptr);
    return pixels2x_->isNull() ? pixels_ : *pixels2x_;
}

void SkinImage::Draw(QPainter& painter, const QRectF& target) const {
    if (IsEmpty())
        return;
    const QPaintDevice* device = painter.device();
    const QImage& image = ForRatio(device ? device->devicePixelRatioF() : 1.0);
    painter.drawImage(target, image);
}

QString ModuleFolder(const QString& executablePath) {
    const qsizetype slash = executablePath.lastIndexOf(u'/');
    return slash < 0 ? QString() : executablePath.left(slash + 1);
}

QString ResourcesFolder(const QString& moduleFolder) {
    return moduleFolder + QStringLiteral("Resources/");
}

void SetSkinLanguage(const QString& folder) {
    Language() = folder;
}

QString SkinLanguage() {
    return Language();
}

QString SkinFilePath(const QString& resourcesFolder, int index) {
    if (index < 0 || index >= kSkinFileCount)
        return resourcesFolder;
    const std::string_view entry = SkinFileTable[static_cast<std::size_t>(index)];
    const QString name = QString::fromLatin1(entry.data(), static_cast<qsizetype>(entry.size()));
    return InLanguage(resourcesFolder, name);
}

QString TwoXPathOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot <= slash + 1)
        return path + QStringLiteral("@2x");
    return path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}

std::unique_ptr<SkinImage> LoadSkinImage(const QString& path) {
    std::unique_ptr<SkinImage> image(new SkinImage(path, SkinImage::Origin::File));
    image->pixels_ = Decode(path, &image->status_);
    image->width_ = static_cast<std::uint32_t>(image->pixels_.width());
    image->height_ = static_cast<std::uint32_t>(image->pixels_.height());
    return image;
}

bool LoadPngResource(int id, std::unique_ptr<SkinImage>& slot) {
    const QString path = InLanguage(QStringLiteral(":/skin/"), QStringLiteral("%1.png").arg(id));
    std::unique_ptr<SkinImage> image(new SkinImage(path, SkinImage::Origin::Resource));
    image->pixels_ = Decode(path, &image->status_);
    if (image->pixels_.isNull())
        return false;
    image->width_ = static_cast<std::uint32_t>(image->pixels_.width());
    image->height_ = static_cast<std::uint32_t>(image->pixels_.height());
    slot = std::move(image);
    return true;
}

void CutRegionFromAlpha(const SkinImage& image, QRegion& region) {
    const QImage& pixels = image.pixels();
    const int width = pixels.width();
    const int height = pixels.height();

    // Rows with the same runs as the row above extend its band: the rectangles come out sorted
    // top to bottom and left to right, in bands of equal height that neither overlap nor touch
    // side by side, the form QRegion::setRects takes.
    std::vector<QRect> rects;
    std::vector<Run> band;
    std::vector<Run> row;
    int bandTop = 0;
    auto closeBand = [&](int bottom) {
        for (const Run& run : band)
            rects.emplace_back(run.left, bandTop, run.right - run.left, bottom - bandTop);
    };
    for (int y = 0; y < height; ++y) {
        row.clear();
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < width;) {
            if (qAlpha(line[x]) != 255) {
                ++x;
                continue;
            }
            const int left = x;
            while (x < width && qAlpha(line[x]) == 255)
                ++x;
            row.push_back({left, x});
        }
        if (row != band) {
            closeBand(y);
            band.swap(row);
            bandTop = y;
        }
    }
    closeBand(height);
    region = QRegion();
    if (!rects.empty())
        region.setRects(rects.data(), static_cast<int>(rects.size()));
}

}  // namespace tqv
