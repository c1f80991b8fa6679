// The words in the pictures, per language. The painter is written in English; every other
// language gives each English caption its own text in a table of its own (captions.cpp), and its
// pictures go into a folder named for it ("zh_CN"). Numbers, units, "CPU"/"GPU" and the program's
// name are not captions and stay as they are.
#pragma once

#include <QFont>
#include <QString>
#include <vector>

namespace skin {

struct CaptionEntry {
    const char* english;
    const char* text;  // UTF-8
};

struct Language {
    QString folder;                      // "" for English, else the locale's name ("zh_CN")
    std::vector<CaptionEntry> captions;  // empty for English
    qreal smallestPixelSize = 0;         // captions are never drawn smaller than this
};

// The languages the pictures are drawn in, English first.
const std::vector<Language>& Languages();

// The language the captions come from until the next call; English at start.
void UseLanguage(const Language& language);

// The caption for the English text in the language in use; stops the painter when the
// language's table lacks it.
QString Caption(const char* english);

// The font for a caption: UiFont, but never smaller than the language's smallest size.
QFont CaptionFont(qreal pixelSize, bool bold = false, qreal letterSpacing = 0.0);

}  // namespace skin
