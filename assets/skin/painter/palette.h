// The skin's colours: a dark blue-grey theme built around the gauge's track and arc colours.
#pragma once

#include <QColor>

namespace skin::palette {

inline const QColor kWindowTop{0x1F, 0x26, 0x37};
inline const QColor kWindowBottom{0x13, 0x18, 0x23};
inline const QColor kWindowEdge{0x36, 0x42, 0x5C};
inline const QColor kWell{0x17, 0x1C, 0x28};  // behind every page
inline const QColor kWellEdge{0x29, 0x32, 0x46};
inline const QColor kCardTop{0x23, 0x2B, 0x3D};
inline const QColor kCardBottom{0x1C, 0x22, 0x32};
inline const QColor kCardEdge{0x2E, 0x38, 0x51};
inline const QColor kRule{0x2C, 0x35, 0x4B};    // hairlines inside cards
inline const QColor kGroove{0x11, 0x15, 0x20};  // bar track, ring groove
inline const QColor kTrack{0x45, 0x4F, 0x66};   // the gauge's track arc
inline const QColor kAccent{0x57, 0xB1, 0xE3};  // the gauge's value arc
inline const QColor kAccentLight{0x8F, 0xD3, 0xF5};
inline const QColor kAccentDeep{0x2C, 0x78, 0xAA};
inline const QColor kAccentDarker{0x22, 0x5C, 0x86};
inline const QColor kControl{0x28, 0x30, 0x44};  // resting buttons and switches
inline const QColor kControlHover{0x31, 0x3C, 0x55};
inline const QColor kControlEdge{0x3A, 0x45, 0x60};
inline const QColor kText{0xFF, 0xFF, 0xFF};
inline const QColor kTextBright{0xD8, 0xDF, 0xEA};
inline const QColor kTextSoft{0xA3, 0xAE, 0xC3};
inline const QColor kTextDim{0x74, 0x80, 0x97};
inline const QColor kDanger{0xD9, 0x4E, 0x55};
inline const QColor kDangerDeep{0xA8, 0x36, 0x3C};
inline const QColor kScreen{0x07, 0x14, 0x1F};  // the preview display's glass
inline const QColor kBezel{0x0D, 0x11, 0x19};

// A colour with another alpha (0 to 255).
inline QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

}  // namespace skin::palette
