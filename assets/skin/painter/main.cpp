// tqv-skin-painter: draws every picture of the program's skin and writes it as PNG, at 1x and
// natively at 2x. The build runs it; the same sources and fonts always give the same bytes.
//
//   tqv-skin-painter files DIR [OPTIONS]        the control pictures (the Resources folder)
//   tqv-skin-painter backgrounds DIR [OPTIONS]  the window backgrounds and icon128 (resources)
//       Both write the English pictures into DIR and, for every other language, the pictures
//       its captions change into DIR/<language>/ ("zh_CN/HD_Mon.png"). OPTIONS:
//       --expect LIST            LIST, one name a line, must name exactly the English pictures
//       --captioned OUT          writes "<language>/<name>", one a line, for every copy written
//                                into a language's folder
//       --expect-captioned LIST  LIST, in that form, must name exactly those copies
//   tqv-skin-painter icons DIR                  DIR/hicolor/<N>x<N>/apps/tarquelonvist.png and
//                                               DIR/hicolor/scalable/apps/tarquelonvist.svg
//   tqv-skin-painter list files|backgrounds     the names, one a line
//   tqv-skin-painter mockup DIR [SVG]           review sheets: the windows put together, every
//                                               picture on one sheet (1x and 2x), the SVG icon
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QSvgGenerator>
#include <QTextStream>
#include <cstdio>

#include "captions.h"
#include "catalogue.h"
#include "mockup.h"
#include "shapes.h"
#include "text.h"

namespace {

using skin::Fail;

int Usage() {
    std::fprintf(stderr,
                 "usage: tqv-skin-painter files|backgrounds DIR [--expect LIST] [--captioned OUT] "
                 "[--expect-captioned LIST] | icons DIR | list files|backgrounds | mockup DIR "
                 "[SVG]\n");
    return 2;
}
using skin::Picture;

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr const char* kIconName = "tarquelonvist";

void MakeDir(const QString& dir) {
    if (!QDir().mkpath(dir)) {
        Fail(QStringLiteral("cannot create %1").arg(dir));
    }
}

void Write(const Picture& picture, int scale, const QString& path) {
    if (!skin::SavePng(skin::Render(picture, scale), scale, path)) {
        Fail(QStringLiteral("cannot write %1").arg(path));
    }
}

void SaveImage(const QImage& image, int scale, const QString& path) {
    if (!skin::SavePng(image, scale, path)) {
        Fail(QStringLiteral("cannot write %1").arg(path));
    }
}

using Family = std::vector<Picture> (*)();

// Writes the family's English pictures into dir and, for every other language, those its
// captions change (at 1x or 2x) into dir/<language>/. Returns "<language>/<name>" for each of
// those copies.
QStringList WriteLanguages(Family family, const QString& dir, const QString& suffix) {
    const std::vector<skin::Language>& languages = skin::Languages();
    skin::UseLanguage(languages.front());
    const std::vector<Picture> english = family();
    MakeDir(dir);
    std::vector<QImage> renders;  // 1x and 2x of each English picture
    for (const Picture& picture : english) {
        for (const int scale : {1, 2}) {
            renders.push_back(skin::Render(picture, scale));
            SaveImage(renders.back(), scale,
                      dir + QLatin1Char('/') + skin::ScaledName(picture.name, scale) + suffix);
        }
    }
    QStringList captioned;
    for (auto language = languages.begin() + 1; language != languages.end(); ++language) {
        skin::UseLanguage(*language);
        const std::vector<Picture> translated = family();
        if (translated.size() != english.size()) {
            Fail(QStringLiteral("%1 draws %2 pictures, English %3")
                     .arg(language->folder)
                     .arg(translated.size())
                     .arg(english.size()));
        }
        const QString folder = dir + QLatin1Char('/') + language->folder;
        for (size_t i = 0; i < translated.size(); ++i) {
            const QImage one = skin::Render(translated[i], 1);
            const QImage two = skin::Render(translated[i], 2);
            if (one == renders[2 * i] && two == renders[2 * i + 1]) {
                continue;  // no words, or none that change
            }
            MakeDir(folder);
            const QString& name = translated[i].name;
            SaveImage(one, 1, folder + QLatin1Char('/') + name + suffix);
            SaveImage(two, 2, folder + QLatin1Char('/') + skin::ScaledName(name, 2) + suffix);
            captioned << language->folder + QLatin1Char('/') + name;
        }
    }
    skin::UseLanguage(languages.front());
    return captioned;
}

QSet<QString> ReadList(const QString& listPath) {
    QFile list(listPath);
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        Fail(QStringLiteral("cannot read %1").arg(listPath));
    }
    QSet<QString> names;
    QTextStream in(&list);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty()) {
            names.insert(line);
        }
    }
    return names;
}

void CheckList(const QSet<QString>& expected, const QSet<QString>& drawn, const QString& listPath) {
    if (expected != drawn) {
        QStringList missing = QSet<QString>(expected).subtract(drawn).values();
        QStringList extra = QSet<QString>(drawn).subtract(expected).values();
        missing.sort();
        extra.sort();
        Fail(QStringLiteral("%1 names pictures the painter does not draw (%2); the painter draws "
                            "pictures it does not name (%3)")
                 .arg(listPath, missing.join(QLatin1Char(' ')), extra.join(QLatin1Char(' '))));
    }
}

void CheckExpected(const std::vector<Picture>& pictures, const QString& listPath) {
    QSet<QString> drawn;
    for (const Picture& picture : pictures) {
        drawn.insert(picture.name);
    }
    CheckList(ReadList(listPath), drawn, listPath);
}

void WriteList(const QStringList& lines, const QString& path) {
    const QByteArray text = lines.isEmpty() ? QByteArray() : (lines.join(u'\n') + u'\n').toUtf8();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        Fail(QStringLiteral("cannot write %1").arg(path));
    }
}

// files and backgrounds: DIR, then the options.
int WritePictures(Family family, const QStringList& args, const QString& suffix) {
    const QString& dir = args[1];
    QString expect;
    QString captionedOut;
    QString expectCaptioned;
    for (qsizetype i = 2; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) {
            return Usage();
        }
        if (args[i] == QLatin1String("--expect")) {
            expect = args[i + 1];
        } else if (args[i] == QLatin1String("--captioned")) {
            captionedOut = args[i + 1];
        } else if (args[i] == QLatin1String("--expect-captioned")) {
            expectCaptioned = args[i + 1];
        } else {
            return Usage();
        }
    }
    if (!expect.isEmpty()) {
        skin::UseLanguage(skin::Languages().front());
        CheckExpected(family(), expect);
    }
    const QStringList captioned = WriteLanguages(family, dir, suffix);
    if (!expectCaptioned.isEmpty()) {
        CheckList(ReadList(expectCaptioned), QSet<QString>(captioned.begin(), captioned.end()),
                  expectCaptioned);
    }
    if (!captionedOut.isEmpty()) {
        WriteList(captioned, captionedOut);
    }
    return 0;
}

void WriteIcons(const QString& dir) {
    for (const int size : kIconSizes) {
        const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(dir).arg(size);
        MakeDir(folder);
        const qreal margin = size / 32.0;
        const Picture icon{QStringLiteral("icon"), QSize(size, size), [=](QPainter& p) {
                               skin::Logo(
                                   p, QRectF(margin, margin, size - 2 * margin, size - 2 * margin));
                           }};
        Write(icon, 1, QStringLiteral("%1/%2.png").arg(folder, QLatin1String(kIconName)));
    }

    const QString folder = dir + QStringLiteral("/hicolor/scalable/apps");
    MakeDir(folder);
    QBuffer svg;
    svg.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&svg);
    generator.setSize(QSize(128, 128));
    generator.setViewBox(QRectF(0, 0, 128, 128));
    generator.setTitle(QStringLiteral("TARQUELONVIST"));
    generator.setDescription(QStringLiteral("TARQUELONVIST hardware monitor"));
    {
        QPainter p(&generator);
        p.setRenderHint(QPainter::Antialiasing);
        skin::Logo(p, QRectF(4, 4, 120, 120));
    }
    // The generator gives the size in millimetres; an icon is sized in pixels.
    QString source = QString::fromUtf8(svg.data());
    source.replace(QRegularExpression(QStringLiteral("width=\"[0-9.]+mm\" height=\"[0-9.]+mm\"")),
                   QStringLiteral("width=\"128\" height=\"128\""));
    const QByteArray text = source.toUtf8();
    QSaveFile file(QStringLiteral("%1/%2.svg").arg(folder, QLatin1String(kIconName)));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        Fail(QStringLiteral("cannot write %1").arg(file.fileName()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The painter needs no screen; fonts come from fontconfig as on any desktop.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        return Usage();
    }
    if (!skin::CheckFonts()) {
        return 1;
    }
    const QString& command = args[0];
    const QString& target = args[1];
    if (command == QLatin1String("files")) {
        return WritePictures(skin::ControlFiles, args, QString());
    } else if (command == QLatin1String("backgrounds")) {
        return WritePictures(skin::Backgrounds, args, QStringLiteral(".png"));
    } else if (command == QLatin1String("icons") && args.size() == 2) {
        WriteIcons(target);
    } else if (command == QLatin1String("list") && args.size() == 2) {
        const std::vector<Picture> pictures =
            target == QLatin1String("files") ? skin::ControlFiles() : skin::Backgrounds();
        for (const Picture& picture : pictures) {
            std::printf("%s\n", qPrintable(picture.name));
        }
    } else if (command == QLatin1String("mockup") && args.size() <= 3) {
        MakeDir(target);
        skin::WriteMockups(target, args.size() == 3 ? args[2] : QString());
    } else {
        return Usage();
    }
    return 0;
}
