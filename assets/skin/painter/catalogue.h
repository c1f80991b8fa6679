// Every picture the painter draws, by family. The control pictures become files in the
// program's Resources folder; the backgrounds and the icon become compiled-in resources.
#pragma once

#include <QColor>
#include <QRectF>
#include <vector>

#include "canvas.h"

namespace skin {

// The three looks of an image button, in the order of their file names: "X.png", "X_P.png",
// "X_H.png".
enum class Look { kNormal, kPressed, kHover };

std::vector<Picture> WindowButtons();  // Set, Min, Close, ReCom, HD_Mon, HD_Info, Tft
std::vector<Picture> PopupButtons();   // Temp0, Temp1, Start, Version, Update, Help, Exit
std::vector<Picture> MonitorParts();   // Slider, Progress
std::vector<Picture> DisplayParts();   // switches, speed, group buttons, group pictures
std::vector<Picture> Previews();       // the display page's preview pictures

// All control pictures (the Resources folder), each name once, sorted by name.
std::vector<Picture> ControlFiles();

// The window backgrounds "333", "334", "335", "336", "338" and the icon "icon128".
std::vector<Picture> Backgrounds();

// Appends the pictures of from to to.
void Append(std::vector<Picture>& to, const std::vector<Picture>& from);

// Three pictures "<stem>.png", "<stem>_P.png", "<stem>_H.png" of one size from one drawing.
std::vector<Picture> ButtonLooks(const QString& stem, QSize size,
                                 const std::function<void(QPainter&, Look)>& draw);

// The raised plate of a small symbol button in its three looks: a vertical gradient of its own at
// rest and under the pointer, the accent's when pressed.
struct PlateShades {
    QColor restTop;
    QColor restBottom;
    QColor hoverTop;
    QColor hoverBottom;
};
void RaisedPlate(QPainter& p, const QRectF& r, qreal radius, Look look, const PlateShades& shades);

}  // namespace skin
