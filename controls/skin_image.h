// Skin pictures: the decoded picture every window and control draws from, where control
// pictures are looked up, the loader for files and for the pictures compiled into the program,
// and a window's shape cut from its background's alpha.
//
// Sizes, positions and window shapes always come from the 1x picture. Where the window's device
// pixel ratio is above 1, a picture draws from "<stem>@2x.png" beside its file (or resource) if
// there is one, at the 1x picture's logical size.
#pragma once

#include <QImage>
#include <QRegion>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

class QPainter;
class QRectF;

namespace tqv {

class SkinImage {
  public:
    // The outcome of the last decoder call on this picture. Failures stay here; nothing else
    // reports them.
    enum class Status { Ok, FileNotFound, Undecodable };
    // Pictures from files are only drawn; pictures compiled into the program are also read pixel
    // by pixel to cut a window's shape.
    enum class Origin { File, Resource };

    SkinImage(const SkinImage&) = delete;
    SkinImage& operator=(const SkinImage&) = delete;

    // Of the 1x picture; both 0 when it could not be loaded.
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    bool IsEmpty() const { return width_ == 0 || height_ == 0; }
    Status status() const { return status_; }
    Origin origin() const { return origin_; }
    QString path() const { return path_; }

    // The 1x pixels, premultiplied ARGB; a picture without alpha reads as opaque. Null when empty.
    const QImage& pixels() const { return pixels_; }

    // The picture to draw at `ratio`: the @2x picture above ratio 1 when there is one, else the 1x
    // picture. The @2x file is read on first use.
    const QImage& ForRatio(qreal ratio) const;

    // Draws the whole picture into `target` (logical coordinates) from the picture that suits the
    // painter's device pixel ratio. An empty picture draws nothing.
    void Draw(QPainter& painter, const QRectF& target) const;

  private:
    SkinImage(QString path, Origin origin);
    friend std::unique_ptr<SkinImage> LoadSkinImage(const QString& path);
    friend bool LoadPngResource(int id, std::unique_ptr<SkinImage>& slot);

    QString path_;
    Origin origin_;
    Status status_ = Status::Ok;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    QImage pixels_;
    mutable std::optional<QImage> pixels2x_;  // null image once known to be absent
};

// The folder an executable lies in: its path up to and including the last '/'; "" without one.
QString ModuleFolder(const QString& executablePath);

// Where control pictures are looked up: the module folder followed by "Resources/" (so
// "Resources/", relative, for an empty module folder).
QString ResourcesFolder(const QString& moduleFolder);

// The language of the pictures with words in them: the folder name of a language ("zh_CN"),
// or empty for English, the pictures' own. Set once at start, before any picture is loaded.
void SetSkinLanguage(const QString& folder);
QString SkinLanguage();

// The full path of one picture: the Resources folder followed by the table entry `index`; with a
// skin language, the language's copy "<Resources>/<language>/<entry>" when there is one.
QString SkinFilePath(const QString& resourcesFolder, int index);

// "<stem>@2x.<suffix>" beside `path`.
QString TwoXPathOf(const QString& path);

// Loads a picture file. Always returns a picture; a missing or undecodable file gives a 0 x 0
// picture whose status says why.
std::unique_ptr<SkinImage> LoadSkinImage(const QString& path);

// Loads the picture compiled into the program as ":/skin/<id>.png" (with a skin language,
// ":/skin/<language>/<id>.png" when there is one) into `slot` and returns true; on failure
// returns false and leaves `slot` as it was.
bool LoadPngResource(int id, std::unique_ptr<SkinImage>& slot);

// The window shape of a background: exactly its pixels whose alpha is 255, one pixel per unit, in
// the picture's own coordinates. No alpha channel gives the full rectangle, a fully transparent
// picture an empty region.
void CutRegionFromAlpha(const SkinImage& image, QRegion& region);

}  // namespace tqv
