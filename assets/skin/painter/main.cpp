// tqv-skin-painter: draws every picture of the program's skin and writes it as PNG, at 1x and
// natively at 2x. The build runs it; the same sources and fonts always give the same bytes.
//
//   tqv-skin-painter files DIR [--expect LIST]  the control pictures (the Resources folder);
//                                               LIST, one name a line, must name exactly them
//   tqv-skin-painter backgrounds DIR            the window backgrounds and icon128 (resources)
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

#include "catalogue.h"
#include "mockup.h"
#include "shapes.h"
#include "text.h"

namespace {

using skin::Fail;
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

void WriteBoth(const std::vector<Picture>& pictures, const QString& dir, const QString& suffix) {
    MakeDir(dir);
    for (const Picture& picture : pictures) {
        for (const int scale : {1, 2}) {
            Write(picture, scale,
                  dir + QLatin1Char('/') + skin::ScaledName(picture.name, scale) + suffix);
        }
    }
}

void CheckExpected(const std::vector<Picture>& pictures, const QString& listPath) {
    QFile list(listPath);
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        Fail(QStringLiteral("cannot read %1").arg(listPath));
    }
    QSet<QString> expected;
    QTextStream in(&list);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty()) {
            expected.insert(line);
        }
    }
    QSet<QString> drawn;
    for (const Picture& picture : pictures) {
        drawn.insert(picture.name);
    }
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

int Usage() {
    std::fprintf(stderr,
                 "usage: tqv-skin-painter files DIR [--expect LIST] | backgrounds DIR | icons DIR "
                 "| list files|backgrounds | mockup DIR [SVG]\n");
    return 2;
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
        const std::vector<Picture> pictures = skin::ControlFiles();
        if (args.size() == 4 && args[2] == QLatin1String("--expect")) {
            CheckExpected(pictures, args[3]);
        } else if (args.size() != 2) {
            return Usage();
        }
        WriteBoth(pictures, target, QString());
    } else if (command == QLatin1String("backgrounds") && args.size() == 2) {
        WriteBoth(skin::Backgrounds(), target, QStringLiteral(".png"));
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
