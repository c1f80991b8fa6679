// A picture of the skin: its name, its size in logical pixels, how it is drawn and what its alpha
// channel means. Rendering draws it natively at a scale (1 or 2), never by enlarging pixels.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

class QPainter;

namespace skin {

using DrawFn = std::function<void(QPainter&)>;

enum class Alpha {
    kFree,          // drawn on a transparent canvas (controls)
    kOpaque,        // no alpha channel at all (RGB)
    kFrame,         // opaque, but the outer one-pixel frame is half transparent
    kRoundedWindow  // opaque, with four rounded corners cut transparent
};

struct Picture {
    QString name = QString();  // the file name ("Set.png") or the resource stem ("333")
    QSize size = QSize();      // logical pixels
    DrawFn draw = nullptr;
    Alpha alpha = Alpha::kFree;
    // kRoundedWindow: the part of the picture the window shows and its corner radius. Pixels
    // beyond it stay opaque except where they continue a corner.
    QSize shown = QSize();
    int cornerRadius = 0;
};

// Renders the picture at scale 1 or 2: an image of size × scale, drawn in logical coordinates.
QImage Render(const Picture& picture, int scale);

// Writes the image as PNG, atomically, with no time stamp or text; false on failure.
bool SavePng(const QImage& image, int scale, const QString& path);

// "Set.png" at scale 2 is "Set@2x.png"; "333" at scale 2 is "333@2x".
QString ScaledName(const QString& name, int scale);

}  // namespace skin
