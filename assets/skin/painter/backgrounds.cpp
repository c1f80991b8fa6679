// The window backgrounds: the main window, the monitor, information and display pages, the
// settings popup; and the program's icon.
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "captions.h"
#include "catalogue.h"
#include "palette.h"
#include "shapes.h"
#include "text.h"

namespace skin {

using namespace palette;

namespace {

// The main window shows 1049 x 600 of its 1051 x 601 picture.
constexpr QSize kWindow(1051, 601);
constexpr QSize kWindowShown(1049, 600);
constexpr int kWindowRadius = 14;
// Where the main window places its pages, and the sunk well drawn around them.
constexpr QRectF kPageSlot(238, 96, 719, 419);
constexpr QSize kPage(720, 421);
constexpr QSize kPopup(83, 101);

void MainWindow(QPainter& p) {
    const QRectF all(QPointF(0, 0), QSizeF(kWindow));
    p.fillRect(all, Vertical(all, kWindowTop, kWindowBottom));
    // A cool light from the top left, behind the logo.
    QRadialGradient light(QPointF(140, 20), 520);
    light.setColorAt(0, withAlpha(kAccent, 30));
    light.setColorAt(1, withAlpha(kAccent, 0));
    p.fillRect(all, light);

    // Logo and name; the mark lines up with the page buttons' left edge.
    Logo(p, QRectF(35, 15, 42, 42));
    DrawText(p, QRectF(91, 14, 300, 26), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("TARQUELONVIST"), UiFont(20, true, 2.0), kText);
    DrawText(p, QRectF(92, 39, 300, 18), Qt::AlignLeft | Qt::AlignVCenter,
             Caption("Hardware monitor for USB TFT displays"), CaptionFont(11, false, 0.3),
             kTextSoft);
    HLine(p, 35, 1014, 74, withAlpha(Qt::white, 14));

    // The well the pages sit in. Its fill is the pages' own edge colour, so the pixels the pages
    // cut from their frames show the same colour.
    const QRectF well = kPageSlot.adjusted(-7, -7, 7, 8);
    Panel(p, well.adjusted(-1, -1, 1, 1), 14, withAlpha(Qt::black, 40));
    Panel(p, well, 13, kWell, kWellEdge);
    p.fillRect(kPageSlot, kWell);

    // The window's edge.
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kWindowEdge, 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, kWindowShown.width() - 1, kWindowShown.height() - 1),
                      kWindowRadius - 0.5, kWindowRadius - 0.5);
    p.restore();
}

// The pages' base: the well's colour to the edge, so that the cut-away frame and the main
// window's well behind it meet without a seam.
void PageBase(QPainter& p) {
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(kPage)), kWell);
}

void CardGlow(QPainter& p, const QPointF& centre, qreal radius) {
    QRadialGradient glow(centre, radius);
    glow.setColorAt(0, withAlpha(kAccent, 26));
    glow.setColorAt(1, withAlpha(kAccent, 0));
    p.fillRect(CircleBox(centre, radius), glow);
}

void MonitorPage(QPainter& p) {
    PageBase(p);
    const char* captions[] = {"Utilization", "Frequency", "Fan", "TDP"};
    // The bars lie at y 230, 275, 320, 365; the value labels' boxes are 25 high at y 244, 290,
    // 335, 383; the caption sits under its bar, level with its label.
    const qreal labelTops[] = {244, 290, 335, 383};
    for (int side = 0; side < 2; ++side) {
        const qreal dx = side * 400;
        const QRectF card(10 + dx, 6, 295, 407);
        Card(p, card);
        CardGlow(p, QPointF(165 + dx, 113), 130);
        HLine(p, 25 + dx, 290 + dx, 218, kRule);
        const QString group = side == 0 ? QStringLiteral("CPU") : QStringLiteral("GPU");
        for (int i = 0; i < 4; ++i) {
            DrawText(p, QRectF(25 + dx, labelTops[i], 170, 25), Qt::AlignLeft | Qt::AlignVCenter,
                     group + QLatin1Char(' ') + Caption(captions[i]), CaptionFont(12), kTextSoft);
        }
    }
}

void InformationPage(QPainter& p) {
    PageBase(p);
    const QRectF card(10, 6, 699, 407);
    Card(p, card);
    // Eight rows 50 apart from y 30, each 25 high: hairlines between them and a faint rule
    // between the captions (right-aligned to x 155) and the values (from x 170).
    p.save();
    QPainterPath inside;
    inside.addRoundedRect(card.adjusted(1, 1, -1, -1), 11, 11);
    p.setClipPath(inside);
    // The caption column is a shade darker.
    p.fillRect(QRectF(card.left(), card.top(), 152, card.height()), withAlpha(Qt::black, 22));
    p.restore();
    for (int row = 1; row < 8; ++row) {
        HLine(p, 24, 695, 30 + 50 * row - 13, kRule);
    }
    VLine(p, 162, 22, 398, kRule);
}

void Popup(QPainter& p) {
    const QRectF all(QPointF(0, 0), QSizeF(kPopup));
    p.fillRect(all, Vertical(all, QColor(0x2C, 0x35, 0x4B), QColor(0x22, 0x29, 0x3B)));
    // The window shows 82 x 101 of the picture, less the cut frame: an edge on its last
    // visible pixels.
    p.save();
    p.setPen(QPen(QColor(0x44, 0x51, 0x6E), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(1.5, 1.5, 79, 97));
    p.restore();
    HLine(p, 8, 75, 50, withAlpha(Qt::white, 16));
}

void DisplayPage(QPainter& p) {
    PageBase(p);
    const QRectF left(12, 12, 340, 350);
    const QRectF right(364, 12, 344, 350);
    const QRectF onOff(12, 368, 340, 42);
    const QRectF speed(364, 368, 344, 42);
    for (const QRectF& r : {left, right, onOff, speed}) {
        Card(p, r);
    }
    const QFont caption = CaptionFont(14, true, 0.5);
    DrawText(p, QRectF(30, 24, 140, 24), Qt::AlignLeft | Qt::AlignVCenter, Caption("Display"),
             caption, kText);
    DrawText(p, QRectF(382, 24, 140, 24), Qt::AlignLeft | Qt::AlignVCenter, Caption("Preview"),
             caption, kText);
    DrawText(p, QRectF(30, 377, 140, 24), Qt::AlignLeft | Qt::AlignVCenter, Caption("On/Off"),
             caption, kText);
    DrawText(p, QRectF(382, 377, 140, 24), Qt::AlignLeft | Qt::AlignVCenter, Caption("Speed"),
             caption, kText);

    // Hairlines between the four switch rows (centres 117, 164, 213, 262).
    for (const qreal y : {140.0, 188.0, 237.0}) {
        HLine(p, 30, 334, y, kRule);
    }
    HLine(p, 30, 334, 94, kRule);

    // The names of the animation and orientation buttons (34 x 34 at 580 and 640, y 323).
    DrawText(p, QRectF(382, 328, 186, 24), Qt::AlignRight | Qt::AlignVCenter,
             Caption("Animation \u00b7 Turn"), CaptionFont(11, false, 0.3), kTextDim);

    // The stage the preview stands on.
    const QRectF stage(452, 70, 238, 232);
    Panel(p, stage, 10, Vertical(stage, QColor(0x18, 0x1E, 0x2C), QColor(0x14, 0x19, 0x25)), kRule);
    CardGlow(p, stage.center(), 120);
}

void Icon(QPainter& p) {
    Logo(p, QRectF(4, 4, 120, 120));
}

}  // namespace

std::vector<Picture> Backgrounds() {
    Picture main{QStringLiteral("333"), kWindow, MainWindow, Alpha::kRoundedWindow};
    main.shown = kWindowShown;
    main.cornerRadius = kWindowRadius;
    return {
        main,
        {QStringLiteral("334"), kPage, MonitorPage, Alpha::kFrame},
        {QStringLiteral("335"), kPage, InformationPage, Alpha::kFrame},
        {QStringLiteral("336"), kPopup, Popup, Alpha::kFrame},
        {QStringLiteral("338"), kPage, DisplayPage, Alpha::kOpaque},
        {QStringLiteral("icon128"), QSize(128, 128), Icon, Alpha::kFree},
    };
}

}  // namespace skin
