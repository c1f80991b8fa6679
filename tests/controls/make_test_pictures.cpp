// Writes the pictures the controls tests compile in as ":/skin/<id>.png", into the folder given
// as the only argument:
//   901.png     40 x 30, opaque but for a few pixels of alpha 254, 128 and 0; 901@2x.png beside it
//   902.png     20 x 10 without an alpha channel
//   903.png     10 x 10, fully transparent
//   904.png     not a picture at all
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_test_pictures FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/");

    QImage shaped(40, 30, QImage::Format_ARGB32);
    shaped.fill(QColor(30, 90, 150, 255));
    shaped.setPixelColor(0, 0, QColor(30, 90, 150, 254));
    shaped.setPixelColor(39, 0, QColor(30, 90, 150, 0));
    shaped.setPixelColor(0, 29, QColor(30, 90, 150, 254));
    shaped.setPixelColor(39, 29, QColor(30, 90, 150, 128));
    for (int x = 5; x < 10; ++x)
        shaped.setPixelColor(x, 10, QColor(30, 90, 150, 254));
    for (int y = 12; y < 20; ++y)
        shaped.setPixelColor(20, y, QColor(30, 90, 150, 1));
    QImage shaped2x(80, 60, QImage::Format_ARGB32);
    shaped2x.fill(QColor(150, 30, 90, 255));

    QImage opaque(20, 10, QImage::Format_RGB32);
    opaque.fill(QColor(200, 100, 0));

    QImage clear(10, 10, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);

    bool ok = shaped.save(folder + QStringLiteral("901.png"), "PNG") &&
              shaped2x.save(folder + QStringLiteral("901@2x.png"), "PNG") &&
              opaque.save(folder + QStringLiteral("902.png"), "PNG") &&
              clear.save(folder + QStringLiteral("903.png"), "PNG");
    QFile garbage(folder + QStringLiteral("904.png"));
    ok = ok && garbage.open(QIODevice::WriteOnly) && garbage.write("not a picture\n") > 0;
    return ok ? 0 : 1;
}
