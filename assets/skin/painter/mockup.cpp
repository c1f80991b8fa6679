#include "mockup.h"

#include <QHash>
#include <QPainter>
#include <QRegion>
#include <QSvgRenderer>

#include "canvas.h"
#include "catalogue.h"
#include "controls/skin_layout.h"
#include "palette.h"
#include "text.h"

namespace skin {
namespace {

namespace layout = tqv::layout;

QPointF At(layout::Place place) {
    return QPointF(place.x, place.y);
}

QPointF At(layout::Point point) {
    return QPointF(point.x, point.y);
}

QSize SizeOf(layout::Size size) {
    return QSize(size.width, size.height);
}

struct Images {
    int scale = 1;
    QHash<QString, QImage> byName;  // rendered at the scale
    QHash<QString, QImage> oneX;    // rendered at 1x, for sizes and regions

    const QImage& operator[](const QString& name) const {
        const auto it = byName.find(name);
        if (it == byName.end()) {
            Fail(QStringLiteral("mockup: no picture %1").arg(name));
        }
        return *it;
    }
    QSize Size(const QString& name) const { return oneX.value(name).size(); }
};

// Every picture at the scale; the 1x ones come from oneX, or are these when the scale is 1.
Images RenderAll(int scale, const Images* oneX) {
    Images images;
    images.scale = scale;
    for (auto&& list : {ControlFiles(), Backgrounds()}) {
        for (const Picture& picture : list) {
            images.byName.insert(picture.name, Render(picture, scale));
        }
    }
    images.oneX = oneX != nullptr ? oneX->byName : images.byName;
    return images;
}

// The opaque pixels of a 1x picture, as a window region.
QRegion OpaqueRegion(const QImage& image) {
    QRegion region;
    for (int y = 0; y < image.height(); ++y) {
        int start = -1;
        for (int x = 0; x <= image.width(); ++x) {
            const bool opaque = x < image.width() && qAlpha(image.pixel(x, y)) == 255;
            if (opaque && start < 0) {
                start = x;
            } else if (!opaque && start >= 0) {
                region += QRect(start, y, x - start, 1);
                start = -1;
            }
        }
    }
    return region;
}

void Put(QPainter& p, const Images& im, const QString& name, QPointF at) {
    p.drawImage(QRectF(at, QSizeF(im.Size(name))), im[name]);
}

void Background(QPainter& p, const Images& im, const QString& name, QPoint at, QSize window) {
    p.save();
    p.setClipRegion(
        OpaqueRegion(im.oneX.value(name)).intersected(QRect(QPoint(0, 0), window)).translated(at));
    Put(p, im, name, at);
    p.restore();
}

void Bar(QPainter& p, const Images& im, QPointF at, int value, int maximum) {
    const QSize track = im.Size(QStringLiteral("Slider.png"));
    Put(p, im, QStringLiteral("Slider.png"), at);
    const int fill = track.width() * value / maximum;
    if (fill > 0) {
        p.drawImage(QRectF(at, QSizeF(fill, track.height())), im[QStringLiteral("Slider_H.png")]);
    }
}

void Label(QPainter& p, QRectF box, const QString& text, qreal pixelSize, int flags) {
    DrawText(p, box, flags, text, UiFont(pixelSize), Qt::white);
}

// The gauge as the program draws it over its ring picture.
void Gauge(QPainter& p, const Images& im, QPointF at, const QString& caption, int celsius) {
    Put(p, im, QStringLiteral("Progress.png"), at);
    p.save();
    p.translate(at);
    p.setPen(QPen(palette::kTrack, 10.5, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(QRectF(6, 6, 178, 178), 90 * 16, -450 * 16);
    p.setPen(QPen(palette::kAccent, 10.0, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(6, 6, 178, 178), 90 * 16, -int(celsius * 3.6 * 16));
    const QString value = QString::number(celsius);
    const QPointF valueAt = value.size() == 1   ? QPointF(70, 55)
                            : value.size() == 2 ? QPointF(55, 55)
                                                : QPointF(40, 55);
    const QPointF unitAt = value.size() == 1   ? QPointF(102, 65)
                           : value.size() == 2 ? QPointF(112, 65)
                                               : QPointF(122, 65);
    // 33, 14 and 12 points at 96 dots per inch.
    DrawText(p, QRectF(valueAt, QSizeF(120, 60)), Qt::AlignLeft | Qt::AlignTop, value,
             UiFont(44, true), Qt::white);
    DrawText(p, QRectF(QPointF(70, 130), QSizeF(80, 30)), Qt::AlignLeft | Qt::AlignTop, caption,
             UiFont(18.7), Qt::white);
    DrawText(p, QRectF(unitAt, QSizeF(40, 30)), Qt::AlignLeft | Qt::AlignTop,
             QStringLiteral("\u2103"), UiFont(16, true), Qt::white);
    p.restore();
}

void MonitorPage(QPainter& p, const Images& im) {
    const int maxima[] = {100, 5000, 5000, 1000};
    const int values[2][4] = {{37, 3600, 1200, 65}, {21, 1850, 1400, 180}};
    const char* units[] = {" %", " MHz", " RPM", " W"};
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < 4; ++i) {
            const int item = 4 * side + i;
            Bar(p, im, At(layout::kMonitorBars[item]), values[side][i], maxima[i]);
            Label(p,
                  QRectF(At(layout::kMonitorLabels[item]), QSizeF(SizeOf(layout::kMonitorLabel))),
                  QString::number(values[side][i]) + QLatin1String(units[i]), 14.7,
                  Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    Gauge(p, im, At(layout::kMonitorGauges[0]), QStringLiteral("CPU"), 45);
    Gauge(p, im, At(layout::kMonitorGauges[1]), QStringLiteral("GPU"), 52);
}

void InformationPage(QPainter& p) {
    const char* captions[] = {"CPU",           "Mainboard",  "RAM",          "Disk Drive",
                              "Graphics Card", "Sound Card", "Network Card", "System Version"};
    const char* values[] = {"AMD Ryzen 7 5800X 8-Core Processor",
                            "ASRock B550 Steel Legend",
                            "32 GB DDR4 3200 MHz",
                            "Samsung SSD 980 PRO 1TB",
                            "NVIDIA GeForce RTX 3070",
                            "Starship/Matisse HD Audio Controller",
                            "Intel Ethernet Controller I225-V",
                            "Debian GNU/Linux 12 (bookworm)"};
    for (int row = 0; row < 8; ++row) {
        const qreal y = 30 + 50 * row;
        Label(p, QRectF(25, y, 130, 25), QString::fromLatin1(captions[row]), 17.3,
              Qt::AlignRight | Qt::AlignVCenter);
        Label(p, QRectF(170, y, 400, 25), QString::fromLatin1(values[row]), 17.3,
              Qt::AlignLeft | Qt::AlignTop);
    }
}

void DisplayPage(QPainter& p, const Images& im, bool standing) {
    const auto& buttons = layout::kDisplayButtons;
    const bool on[] = {true, true, false, true};
    for (int i = 0; i < 4; ++i) {
        Put(p, im, on[i] ? QStringLiteral("Open_H.png") : QStringLiteral("Open.png"),
            At(buttons[i]));
    }
    Put(p, im, QStringLiteral("CBox.png"), At(buttons[8]));
    Put(p, im, QStringLiteral("GBox.png"), At(buttons[9]));
    Put(p, im, QStringLiteral("Tft_Cpu.png"), At(layout::kGroupPicture));
    Put(p, im, QStringLiteral("Open_H.png"), At(buttons[10]));
    Put(p, im, QStringLiteral("Speed_H.png"), At(buttons[11]));
    Put(p, im, QStringLiteral("Speed_H.png"), At(buttons[12]));
    Put(p, im, QStringLiteral("Speed.png"), At(buttons[13]));
    Put(p, im, QStringLiteral("Animation_P.png"), At(buttons[14]));
    Put(p, im, QStringLiteral("Turn.png"), At(buttons[15]));
    if (standing) {
        Put(p, im, QStringLiteral("CTempC_V.png"), At(layout::kPreviewStanding));
    } else {
        Put(p, im, QStringLiteral("CTempC_H.png"), At(layout::kPreviewLying));
    }
}

enum class Page { kMonitor, kInformation, kDisplay, kDisplayStanding };

QImage Window(const Images& im, Page page) {
    const int s = im.scale;
    const QSize window = SizeOf(layout::kMainWindow);
    QImage canvas(window * s, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor(0x60, 0x66, 0x70));
    canvas.setDevicePixelRatio(s);
    QPainter p(&canvas);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                     QPainter::SmoothPixmapTransform);
    Background(p, im, QStringLiteral("333"), QPoint(0, 0), window);
    Put(p, im, QStringLiteral("Set.png"), At(layout::kSetButton));
    Put(p, im, QStringLiteral("Min_H.png"), At(layout::kMinButton));
    Put(p, im, QStringLiteral("Close.png"), At(layout::kCloseButton));
    Put(p, im,
        page == Page::kMonitor ? QStringLiteral("HD_Mon_P.png") : QStringLiteral("HD_Mon.png"),
        At(layout::kMonitorPageButton));
    Put(p, im,
        page == Page::kInformation ? QStringLiteral("HD_Info_P.png")
                                   : QStringLiteral("HD_Info_H.png"),
        At(layout::kInfoPageButton));
    if (page == Page::kDisplay || page == Page::kDisplayStanding) {
        Put(p, im, QStringLiteral("Tft_P.png"), At(layout::kDisplayPageButton));
    }
    const QPoint slot(layout::kPagePanel.x, layout::kPagePanel.y);
    const QSize pageSize = SizeOf(layout::kPage);
    p.save();
    switch (page) {
        case Page::kMonitor:
            Background(p, im, QStringLiteral("334"), slot, pageSize);
            p.translate(slot);
            MonitorPage(p, im);
            break;
        case Page::kInformation:
            Background(p, im, QStringLiteral("335"), slot, pageSize);
            p.translate(slot);
            InformationPage(p);
            break;
        case Page::kDisplay:
        case Page::kDisplayStanding:
            Background(p, im, QStringLiteral("338"), slot, pageSize);
            p.translate(slot);
            DisplayPage(p, im, page == Page::kDisplayStanding);
            break;
    }
    p.restore();
    if (page == Page::kMonitor) {
        // The settings popup open below the Set button.
        const QPoint popup(layout::kSetButton.x,
                           layout::kSetButton.y + im.Size(QStringLiteral("Set.png")).height());
        Background(p, im, QStringLiteral("336"), popup, SizeOf(layout::kSettingsPopup));
        Put(p, im, QStringLiteral("Temp0.png"), popup + At(layout::kFahrenheitButton));
        Put(p, im, QStringLiteral("Temp1_P.png"), popup + At(layout::kCelsiusButton));
        Put(p, im, QStringLiteral("Start_P.png"), popup + At(layout::kAutostartButton));
        Put(p, im, QStringLiteral("Version_H.png"), popup + At(layout::kVersionButton));
    }
    p.end();
    canvas.setDevicePixelRatio(1);
    return canvas;
}

// Every picture, 1x beside 2x, with its name, on a mid-grey checked ground that shows alpha.
QImage Sheet(const Images& one, const Images& two, const std::vector<Picture>& pictures,
             int width) {
    struct Cell {
        QString name;
        QRect box;
    };
    std::vector<Cell> cells;
    int x = 10;
    int y = 10;
    int rowHeight = 0;
    for (const Picture& picture : pictures) {
        const QSize a = one[picture.name].size();
        const QSize b = two[picture.name].size();
        const int w = std::max(a.width() + 6 + b.width(), 120);
        const int h = std::max(a.height(), b.height()) + 18;
        if (x + w > width && x > 10) {
            x = 10;
            y += rowHeight + 12;
            rowHeight = 0;
        }
        cells.push_back({picture.name, QRect(x, y, w, h)});
        x += w + 12;
        rowHeight = std::max(rowHeight, h);
    }
    QImage sheet(width, y + rowHeight + 10, QImage::Format_RGB32);
    QPainter p(&sheet);
    for (int ty = 0; ty < sheet.height(); ty += 8) {
        for (int tx = 0; tx < sheet.width(); tx += 8) {
            p.fillRect(tx, ty, 8, 8,
                       ((tx + ty) / 8) % 2 ? QColor(0x4A, 0x4F, 0x58) : QColor(0x55, 0x5A, 0x63));
        }
    }
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const Cell& cell : cells) {
        const QImage& a = one[cell.name];
        const QImage& b = two[cell.name];
        p.drawImage(cell.box.topLeft(), a);
        p.drawImage(cell.box.topLeft() + QPoint(a.width() + 6, 0), b);
        DrawText(p, QRectF(cell.box.left(), cell.box.bottom() - 16, cell.box.width(), 16),
                 Qt::AlignLeft | Qt::AlignVCenter, cell.name, UiFont(11), Qt::white);
    }
    return sheet;
}

void Save(const QImage& image, const QString& path) {
    if (!SavePng(image, 1, path)) {
        Fail(QStringLiteral("cannot write %1").arg(path));
    }
}

}  // namespace

void WriteMockups(const QString& dir, const QString& svgIcon) {
    const Images one = RenderAll(1, nullptr);
    const Images two = RenderAll(2, &one);
    const std::pair<Page, const char*> pages[] = {{Page::kMonitor, "monitor"},
                                                  {Page::kInformation, "information"},
                                                  {Page::kDisplay, "display"},
                                                  {Page::kDisplayStanding, "display-standing"}};
    for (const auto& [page, name] : pages) {
        Save(Window(one, page), QStringLiteral("%1/window-%2.png").arg(dir, QLatin1String(name)));
        Save(Window(two, page),
             QStringLiteral("%1/window-%2@2x.png").arg(dir, QLatin1String(name)));
    }
    Save(Sheet(one, two, ControlFiles(), 1900), dir + QStringLiteral("/sheet-controls.png"));
    // The scalable icon as a desktop would draw it.
    if (!svgIcon.isEmpty()) {
        QSvgRenderer svg(svgIcon);
        if (!svg.isValid()) {
            Fail(QStringLiteral("cannot read %1").arg(svgIcon));
        }
        QImage icon(256, 256, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
        QPainter p(&icon);
        svg.render(&p);
        p.end();
        Save(icon, dir + QStringLiteral("/icon-from-svg.png"));
    }
    Save(Sheet(one, two, Backgrounds(), 3300), dir + QStringLiteral("/sheet-backgrounds.png"));
    std::vector<Picture> all = ControlFiles();
    for (const Picture& picture : Backgrounds()) {
        all.push_back(picture);
    }
    Save(Sheet(one, two, all, 3300), dir + QStringLiteral("/sheet-all.png"));
}

}  // namespace skin
