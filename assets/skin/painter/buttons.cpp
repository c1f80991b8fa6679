// The main window's buttons (settings, minimise, close, the hidden reconnect button, the page
// buttons) and the settings popup's buttons.
#include <QPainter>

#include "captions.h"
#include "catalogue.h"
#include "palette.h"
#include "shapes.h"
#include "text.h"

namespace skin {

using namespace palette;

std::vector<Picture> ButtonLooks(const QString& stem, QSize size,
                                 const std::function<void(QPainter&, Look)>& draw) {
    std::vector<Picture> looks;
    const std::pair<const char*, Look> suffixes[] = {
        {"", Look::kNormal}, {"_P", Look::kPressed}, {"_H", Look::kHover}};
    for (const auto& [suffix, look] : suffixes) {
        Picture picture;
        picture.name = stem + QLatin1String(suffix) + QLatin1String(".png");
        picture.size = size;
        picture.draw = [draw, look = look](QPainter& p) { draw(p, look); };
        looks.push_back(picture);
    }
    return looks;
}

void RaisedPlate(QPainter& p, const QRectF& r, qreal radius, Look look, const PlateShades& shades) {
    switch (look) {
        case Look::kNormal:
            Panel(p, r, radius, Vertical(r, shades.restTop, shades.restBottom), kControlEdge);
            break;
        case Look::kHover:
            Panel(p, r, radius, Vertical(r, shades.hoverTop, shades.hoverBottom),
                  withAlpha(kAccent, 170));
            break;
        case Look::kPressed:
            Panel(p, r, radius, Vertical(r, kAccent, kAccentDeep), withAlpha(kAccentLight, 200));
            break;
    }
}

namespace {

// The 30 x 30 buttons at the window's top right.
std::vector<Picture> TitleButton(const QString& stem, Glyph glyph, qreal glyphSize, bool danger) {
    return ButtonLooks(stem, QSize(30, 30), [=](QPainter& p, Look look) {
        const QRectF r(0, 0, 30, 30);
        QColor ink = kTextSoft;
        switch (look) {
            case Look::kNormal:
                Panel(p, r.adjusted(1, 1, -1, -1), 8, withAlpha(Qt::white, 10));
                break;
            case Look::kHover:
                Panel(p, r.adjusted(1, 1, -1, -1), 8,
                      danger ? QBrush(kDanger) : QBrush(withAlpha(kAccent, 60)),
                      danger ? withAlpha(Qt::white, 40) : withAlpha(kAccent, 150));
                ink = kText;
                break;
            case Look::kPressed:
                Panel(p, r.adjusted(1, 1, -1, -1), 8,
                      danger ? QBrush(kDangerDeep) : QBrush(kAccentDeep),
                      danger ? withAlpha(Qt::white, 30) : withAlpha(kAccentLight, 120));
                ink = kText;
                break;
        }
        const qreal g = glyphSize;
        glyph(p, QRectF(15 - g / 2, 15 - g / 2, g, g), ink);
    });
}

// The page buttons of the left column, 190 x 72: an icon tile, a title and a line beneath it.
std::vector<Picture> PageButton(const QString& stem, Glyph glyph, const char* title,
                                const char* subtitle) {
    return ButtonLooks(stem, QSize(190, 72), [=](QPainter& p, Look look) {
        const QRectF r(0.5, 0.5, 189, 71);
        QColor icon = kTextSoft;
        QColor tile = kControl;
        QColor head = kTextBright;
        QColor sub = kTextDim;
        switch (look) {
            case Look::kNormal:
                Panel(p, r, 12, withAlpha(Qt::white, 7), withAlpha(Qt::white, 12));
                break;
            case Look::kHover:
                Panel(p, r, 12, withAlpha(kAccent, 28), withAlpha(kAccent, 110));
                icon = kAccentLight;
                tile = kControlHover;
                head = kText;
                sub = kTextSoft;
                break;
            case Look::kPressed: {
                Panel(p, r, 12, Horizontal(r, kAccentDeep, kAccentDarker),
                      withAlpha(kAccentLight, 150));
                // A bright marker at the left edge.
                Panel(p, QRectF(5, 20, 4, 32), 2, kAccentLight);
                icon = kText;
                tile = withAlpha(Qt::white, 40);
                head = kText;
                sub = QColor(0xD2, 0xEA, 0xF8);
                break;
            }
        }
        Panel(p, QRectF(16, 14, 44, 44), 11, tile);
        glyph(p, QRectF(26, 24, 24, 24), icon);
        DrawText(p, QRectF(72, 14, 112, 24), Qt::AlignLeft | Qt::AlignVCenter, Caption(title),
                 CaptionFont(16, true), head);
        DrawText(p, QRectF(72, 38, 112, 20), Qt::AlignLeft | Qt::AlignVCenter, Caption(subtitle),
                 CaptionFont(11), sub);
    });
}

// The settings popup's buttons, 34 x 38: a symbol over a short caption.
std::vector<Picture> PopupButton(
    const QString& stem, const std::function<void(QPainter&, const QRectF&, const QColor&)>& symbol,
    const char* caption) {
    return ButtonLooks(stem, QSize(34, 38), [=](QPainter& p, Look look) {
        RaisedPlate(p, QRectF(0.5, 0.5, 33, 37), 7, look,
                    {QColor(0x30, 0x39, 0x51), QColor(0x29, 0x31, 0x46), QColor(0x3A, 0x46, 0x63),
                     QColor(0x31, 0x3C, 0x56)});
        const QColor ink = look == Look::kNormal ? kTextBright : kText;
        const QColor label = look == Look::kNormal  ? kTextDim
                             : look == Look::kHover ? kTextSoft
                                                    : QColor(0xE4, 0xF4, 0xFC);
        symbol(p, QRectF(7, 4, 20, 20), ink);
        DrawText(p, QRectF(1, 24, 32, 11), Qt::AlignCenter, Caption(caption),
                 CaptionFont(8, true, 0.3), label);
    });
}

void UnitSymbol(QPainter& p, const QRectF& box, const QColor& ink, const QString& unit) {
    DrawText(p, box.adjusted(-4, -2, 4, 2), Qt::AlignCenter, unit, UiFont(17, true), ink);
}

}  // namespace

std::vector<Picture> WindowButtons() {
    std::vector<Picture> all;
    Append(all, TitleButton(QStringLiteral("Set"), GlyphGear, 16, false));
    Append(all, TitleButton(QStringLiteral("Min"), GlyphMinus, 16, false));
    Append(all, TitleButton(QStringLiteral("Close"), GlyphCross, 16, true));
    Append(all, TitleButton(QStringLiteral("ReCom"), GlyphRefresh, 17, false));
    Append(all,
           PageButton(QStringLiteral("HD_Mon"), GlyphGaugeDial, "Monitor", "Live sensor values"));
    Append(all,
           PageButton(QStringLiteral("HD_Info"), GlyphChip, "Information", "Hardware inventory"));
    Append(all, PageButton(QStringLiteral("Tft"), GlyphScreen, "Display", "TFT screen settings"));
    return all;
}

std::vector<Picture> PopupButtons() {
    std::vector<Picture> all;
    Append(all, PopupButton(
                    QStringLiteral("Temp0"),
                    [](QPainter& p, const QRectF& b, const QColor& c) {
                        UnitSymbol(p, b, c, QStringLiteral("\u2109"));
                    },
                    "FAHR"));
    Append(all, PopupButton(
                    QStringLiteral("Temp1"),
                    [](QPainter& p, const QRectF& b, const QColor& c) {
                        UnitSymbol(p, b, c, QStringLiteral("\u2103"));
                    },
                    "CELS"));
    // The rest draw their glyph a pixel inside the symbol's box.
    const struct {
        const char* stem;
        Glyph glyph;
        const char* caption;
    } glyphButtons[] = {{"Start", GlyphPower, "AUTO"},
                        {"Version", GlyphInfo, "VER"},
                        {"Update", GlyphDownload, "UPD"},
                        {"Help", GlyphHelp, "HELP"},
                        {"Exit", GlyphExit, "EXIT"}};
    for (const auto& button : glyphButtons) {
        Append(all, PopupButton(
                        QLatin1String(button.stem),
                        [glyph = button.glyph](QPainter& p, const QRectF& b, const QColor& c) {
                            glyph(p, b.adjusted(1, 1, -1, -1), c);
                        },
                        button.caption));
    }
    return all;
}

}  // namespace skin
