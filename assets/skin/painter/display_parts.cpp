// The display page's controls: on/off switches, speed segments, the CPU/GPU group buttons, the
// animation and orientation buttons and the pictures that name each group's four values.
#include <QPainter>

#include "captions.h"
#include "catalogue.h"
#include "palette.h"
#include "shapes.h"
#include "text.h"

namespace skin {

using namespace palette;

namespace {

constexpr QSize kSwitch(50, 24);
constexpr QSize kSegment(36, 14);
constexpr QSize kGroupButton(56, 28);
constexpr QSize kSquareButton(34, 34);
constexpr QSize kGroupPicture(136, 162);
// Centres of the four switch rows inside the group picture (the switches sit at y 105, 152,
// 201, 250 and are 24 high; the picture sits at y 110).
constexpr qreal kRowCentres[] = {7, 54, 103, 152};

void Switch(QPainter& p, bool on) {
    const QRectF r(0.5, 0.5, kSwitch.width() - 1, kSwitch.height() - 1);
    const qreal knobR = 8.5;
    if (on) {
        Panel(p, r, 11.5, Horizontal(r, kAccentDeep, kAccent), withAlpha(kAccentLight, 160));
        DrawText(p, QRectF(5, 0, 22, 24), Qt::AlignCenter, Caption("ON"), CaptionFont(8, true, 0.3),
                 kText);
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(Qt::black, 50));
        p.drawEllipse(QPointF(37.5, 12.8), knobR, knobR);
        p.setBrush(Vertical(QRectF(29, 3.5, 17, 17), Qt::white, QColor(0xDC, 0xEE, 0xF8)));
        p.drawEllipse(QPointF(37.5, 12), knobR, knobR);
        p.restore();
    } else {
        Panel(p, r, 11.5, kControl, kControlEdge);
        DrawText(p, QRectF(23, 0, 24, 24), Qt::AlignCenter, Caption("OFF"),
                 CaptionFont(8, true, 0.3), kTextDim);
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(
            Vertical(QRectF(4, 3.5, 17, 17), QColor(0x9C, 0xA7, 0xBB), QColor(0x78, 0x84, 0x9B)));
        p.drawEllipse(QPointF(12.5, 12), knobR, knobR);
        p.restore();
    }
}

void Segment(QPainter& p, bool lit) {
    const QRectF r(0.5, 0.5, kSegment.width() - 1, kSegment.height() - 1);
    if (lit) {
        Panel(p, r, 4, Vertical(r, kAccentLight, kAccentDeep), withAlpha(Qt::white, 90));
    } else {
        Panel(p, r, 4, kControl, kControlEdge);
    }
}

void GroupButton(QPainter& p, const QString& text, bool active) {
    const QRectF r(0.5, 0.5, kGroupButton.width() - 1, kGroupButton.height() - 1);
    if (active) {
        Panel(p, r, 8, Vertical(r, kAccent, kAccentDeep), withAlpha(kAccentLight, 190));
        DrawText(p, r, Qt::AlignCenter, text, UiFont(13, true, 0.5), kText);
    } else {
        Panel(p, r, 8, kControl, kControlEdge);
        DrawText(p, r, Qt::AlignCenter, text, UiFont(13, true, 0.5), kTextSoft);
    }
}

// The animation and orientation buttons at the preview's foot: a symbol alone (the page's
// background names them beside the buttons).
std::vector<Picture> SquareButton(const QString& stem, Glyph glyph) {
    return ButtonLooks(stem, kSquareButton, [=](QPainter& p, Look look) {
        RaisedPlate(p, QRectF(0.5, 0.5, kSquareButton.width() - 1, kSquareButton.height() - 1), 9,
                    look,
                    {QColor(0x2E, 0x37, 0x4E), QColor(0x27, 0x2F, 0x43), QColor(0x38, 0x44, 0x60),
                     QColor(0x30, 0x3A, 0x53)});
        glyph(p, QRectF(7, 7, 20, 20), look == Look::kNormal ? kTextBright : kText);
    });
}

void GroupPicture(QPainter& p, const QString& group) {
    const Glyph glyphs[] = {GlyphThermometer, GlyphWave, GlyphFan, GlyphBolt};
    const char* names[] = {"Temperature", "Frequency", "Fan speed", "Power"};
    for (int i = 0; i < 4; ++i) {
        const qreal y = kRowCentres[i];
        glyphs[i](p, QRectF(1, y - 7, 14, 14), kAccent);
        DrawText(p, QRectF(22, y - 9, 114, 18), Qt::AlignLeft | Qt::AlignVCenter,
                 group + QLatin1Char(' ') + Caption(names[i]), CaptionFont(12), kTextBright);
    }
}

}  // namespace

std::vector<Picture> DisplayParts() {
    std::vector<Picture> all = {
        {QStringLiteral("Open.png"), kSwitch, [](QPainter& p) { Switch(p, false); }},
        {QStringLiteral("Open_H.png"), kSwitch, [](QPainter& p) { Switch(p, true); }},
        {QStringLiteral("Speed.png"), kSegment, [](QPainter& p) { Segment(p, false); }},
        {QStringLiteral("Speed_H.png"), kSegment, [](QPainter& p) { Segment(p, true); }},
        // "CBox.png" is the CPU button while the CPU group is chosen, "CBox_H.png" while the GPU
        // group is; "GBox.png" and "GBox_H.png" likewise for the GPU button.
        {QStringLiteral("CBox.png"), kGroupButton,
         [](QPainter& p) { GroupButton(p, QStringLiteral("CPU"), true); }},
        {QStringLiteral("CBox_H.png"), kGroupButton,
         [](QPainter& p) { GroupButton(p, QStringLiteral("CPU"), false); }},
        {QStringLiteral("GBox.png"), kGroupButton,
         [](QPainter& p) { GroupButton(p, QStringLiteral("GPU"), false); }},
        {QStringLiteral("GBox_H.png"), kGroupButton,
         [](QPainter& p) { GroupButton(p, QStringLiteral("GPU"), true); }},
        {QStringLiteral("Tft_Cpu.png"), kGroupPicture,
         [](QPainter& p) { GroupPicture(p, QStringLiteral("CPU")); }},
        {QStringLiteral("Tft_Gpu.png"), kGroupPicture,
         [](QPainter& p) { GroupPicture(p, QStringLiteral("GPU")); }},
    };
    Append(all, SquareButton(QStringLiteral("Animation"), GlyphSparkle));
    Append(all, SquareButton(QStringLiteral("Turn"), GlyphRotate));
    return all;
}

}  // namespace skin
