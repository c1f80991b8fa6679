// Review sheets for people, not for the program: the windows put together from the rendered
// pictures the way the program places them, and every picture on one sheet, at 1x and 2x.
#pragma once

#include <QString>

namespace skin {

// svgIcon, when not empty, is the scalable icon to draw as a desktop would.
void WriteMockups(const QString& dir, const QString& svgIcon);

}  // namespace skin
