// Checks the pictures the build rendered: every control picture in Resources/ at 1x and 2x and
// nothing else, the sizes and alpha channels the windows rely on, controls that fit their
// windows without overlapping, the compiled-in backgrounds and icon, the desktop icons, and
// that the painter gives the same bytes on every run and stops when its font is missing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSet>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/skin_file_table.h"
#include "controls/skin_layout.h"
#include "tests/support/child_process.h"

namespace {

const QString kResources = QStringLiteral(TQV_PORTABLE_DIR "/Resources");

QString TwiceName(const QString& name) {
    return name.left(name.size() - 4) + QStringLiteral("@2x.png");
}

// The distinct names of the program's picture-file table; the empty entries are never loaded.
QSet<QString> DistinctNames() {
    QSet<QString> names;
    for (std::string_view entry : tqv::SkinFileTable) {
        if (!entry.empty()) {
            names.insert(QString::fromLatin1(entry.data(), static_cast<qsizetype>(entry.size())));
        }
    }
    return names;
}

QImage Load(const QString& path) {
    QImage image(path);
    EXPECT_FALSE(image.isNull()) << path.toStdString();
    return image;
}

QSize SizeOf(const QString& name) {
    return Load(kResources + QLatin1Char('/') + name).size();
}

QByteArray Bytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// The PNG chunk types of a file, in order.
std::vector<std::string> ChunkTypes(const QByteArray& png) {
    std::vector<std::string> types;
    qsizetype at = 8;
    while (at + 8 <= png.size()) {
        const auto* p = reinterpret_cast<const uchar*>(png.constData() + at);
        const quint32 length =
            (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
        types.emplace_back(png.constData() + at + 4, 4);
        at += 12 + qsizetype(length);
    }
    return types;
}

// Runs the painter with `args`, in this process's environment with `env`'s changes; it has two
// minutes to end.
tqv::test::ProcessResult RunPainter(
    const std::vector<std::string>& args,
    const std::map<std::string, std::optional<std::string>>& env = {}) {
    tqv::test::ChildSetup setup;
    setup.env = env;
    tqv::test::ProcessResult run =
        tqv::test::RunProcess(TQV_SKIN_PAINTER, args, setup, std::chrono::minutes(2));
    EXPECT_TRUE(run.finished);
    return run;
}

// Every file below dir, by path relative to it.
std::map<QString, QString> FilesBelow(const QString& dir) {
    std::map<QString, QString> files;
    QDir root(dir);
    const QStringList entries =
        root.entryList(QStringList(), QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        files[entry] = root.filePath(entry);
    }
    for (const QString& sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        for (const auto& [relative, path] : FilesBelow(root.filePath(sub))) {
            files[sub + QLatin1Char('/') + relative] = path;
        }
    }
    return files;
}

TEST(SkinFiles, TableNamesEightyTwoDistinctFiles) {
    int nonEmpty = 0;
    for (std::string_view entry : tqv::SkinFileTable) {
        nonEmpty += !entry.empty();
    }
    EXPECT_EQ(nonEmpty, 86);
    EXPECT_EQ(DistinctNames().size(), 82);
}

TEST(SkinFiles, EveryPictureAtOneAndTwiceTheSizeAndNothingElse) {
    QSet<QString> expected;
    for (const QString& name : DistinctNames()) {
        expected << name << TwiceName(name);
        const QImage one = Load(kResources + QLatin1Char('/') + name);
        const QImage two = Load(kResources + QLatin1Char('/') + TwiceName(name));
        ASSERT_FALSE(one.isNull() || two.isNull()) << name.toStdString();
        EXPECT_EQ(two.size(), one.size() * 2) << name.toStdString();
        EXPECT_TRUE(one.hasAlphaChannel()) << name.toStdString();
    }
    expected << QStringLiteral("zh_CN");  // the copies with Simplified Chinese captions
    const QStringList present = QDir(kResources).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString& entry : present) {
        EXPECT_TRUE(expected.contains(entry)) << "unexpected " << entry.toStdString();
    }
    EXPECT_EQ(present.size(), expected.size());
}

TEST(SkinFiles, FixedSizes) {
    const std::pair<const char*, QSize> fixed[] = {
        {"Set.png", {30, 30}},        {"Set_P.png", {30, 30}},   {"Set_H.png", {30, 30}},
        {"Min.png", {30, 30}},        {"Min_P.png", {30, 30}},   {"Min_H.png", {30, 30}},
        {"Close.png", {30, 30}},      {"Close_P.png", {30, 30}}, {"Close_H.png", {30, 30}},
        {"Progress.png", {190, 190}},
    };
    for (const auto& [name, size] : fixed) {
        EXPECT_EQ(SizeOf(QString::fromLatin1(name)), size) << name;
    }
}

TEST(SkinFiles, LooksOfOneControlShareOneSize) {
    const char* const families[][3] = {
        {"Set", "_P", "_H"},   {"Min", "_P", "_H"},     {"Close", "_P", "_H"},
        {"ReCom", "_P", "_H"}, {"HD_Mon", "_P", "_H"},  {"HD_Info", "_P", "_H"},
        {"Tft", "_P", "_H"},   {"Temp0", "_P", "_H"},   {"Temp1", "_P", "_H"},
        {"Start", "_P", "_H"}, {"Version", "_P", "_H"}, {"Update", "_P", "_H"},
        {"Help", "_P", "_H"},  {"Exit", "_P", "_H"},    {"Animation", "_P", "_H"},
        {"Turn", "_P", "_H"},  {"Slider", "_H", "_H"},  {"Progress", "_H", "_H"},
        {"Open", "_H", "_H"},  {"Speed", "_H", "_H"},   {"CBox", "_H", "_H"},
        {"GBox", "_H", "_H"},  {"Tft_Cpu", "", ""},     {"Tft_Gpu", "", ""},
    };
    for (const auto& family : families) {
        const QString stem = QString::fromLatin1(family[0]);
        const QSize normal = SizeOf(stem + QStringLiteral(".png"));
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(SizeOf(stem + QLatin1String(family[i]) + QStringLiteral(".png")), normal)
                << family[0] << family[i];
        }
    }
    EXPECT_EQ(SizeOf(QStringLiteral("Tft_Gpu.png")), SizeOf(QStringLiteral("Tft_Cpu.png")));
    for (const char* value : {"TempF", "TempC", "Freq", "Rpm", "Power"}) {
        for (const char* group : {"C", "G"}) {
            const QString stem = QLatin1String(group) + QLatin1String(value);
            EXPECT_EQ(SizeOf(stem + QStringLiteral("_H.png")),
                      SizeOf(QStringLiteral("CTempC_H.png")));
            EXPECT_EQ(SizeOf(stem + QStringLiteral("_V.png")),
                      SizeOf(QStringLiteral("CTempC_V.png")));
        }
    }
}

TEST(SkinFiles, SizesWithinTheirLayoutLimits) {
    struct Limit {
        const char* name;
        QSize most;
    };
    const Limit limits[] = {
        {"HD_Mon.png", {200, 88}},   {"HD_Info.png", {200, 88}}, {"Tft.png", {200, 88}},
        {"Temp0.png", {36, 40}},     {"Temp1.png", {36, 40}},    {"Start.png", {36, 40}},
        {"Version.png", {36, 40}},   {"Slider.png", {170, 14}},  {"Speed.png", {38, 20}},
        {"Animation.png", {56, 56}}, {"Turn.png", {56, 56}},     {"CBox.png", {58, 32}},
        {"GBox.png", {58, 32}},
    };
    for (const Limit& limit : limits) {
        const QSize size = SizeOf(QString::fromLatin1(limit.name));
        EXPECT_LE(size.width(), limit.most.width()) << limit.name;
        EXPECT_LE(size.height(), limit.most.height()) << limit.name;
    }
    EXPECT_GE(SizeOf(QStringLiteral("Slider.png")).height(), 10);
    // The previews: a display lying, about 200 x 120, and standing, about 120 x 200.
    const QSize lying = SizeOf(QStringLiteral("CTempC_H.png"));
    const QSize standing = SizeOf(QStringLiteral("CTempC_V.png"));
    EXPECT_GT(lying.width(), lying.height());
    EXPECT_GT(standing.height(), standing.width());
    EXPECT_LE(lying.width(), 220);
    EXPECT_LE(standing.height(), 220);
}

// Controls placed where their windows put them, each as large as its normal picture: inside the
// window's visible area and clear of each other.
struct Placed {
    const char* what;
    QRect rect;
};

Placed At(const char* name, int x, int y) {
    return {name, QRect(QPoint(x, y), SizeOf(QString::fromLatin1(name)))};
}

// The picture `name` at a place of the window's layout.
template <typename Place>
Placed At(const char* name, const Place& place) {
    return At(name, place.x, place.y);
}

QRect Box(const tqv::layout::Rect& r) {
    return QRect(r.x, r.y, r.width, r.height);
}

void ExpectLaidOut(const char* window, const QRect& area, const std::vector<Placed>& controls) {
    for (size_t i = 0; i < controls.size(); ++i) {
        EXPECT_FALSE(controls[i].rect.isEmpty()) << window << ": " << controls[i].what;
        EXPECT_TRUE(area.contains(controls[i].rect))
            << window << ": " << controls[i].what << " leaves the window";
        for (size_t j = i + 1; j < controls.size(); ++j) {
            EXPECT_FALSE(controls[i].rect.intersects(controls[j].rect))
                << window << ": " << controls[i].what << " overlaps " << controls[j].what;
        }
    }
}

TEST(SkinLayout, ControlsFitTheirWindowsWithoutOverlap) {
    namespace layout = tqv::layout;
    // The main window and the page panel in it.
    ExpectLaidOut("main window", QRect(0, 0, layout::kMainWindow.width, layout::kMainWindow.height),
                  {At("Set.png", layout::kSetButton),
                   At("Min.png", layout::kMinButton),
                   At("Close.png", layout::kCloseButton),
                   At("HD_Mon.png", layout::kMonitorPageButton),
                   At("HD_Info.png", layout::kInfoPageButton),
                   At("Tft.png", layout::kDisplayPageButton),
                   {"page", Box(layout::kPagePanel)}});

    // The settings popup, less the frame cut from its picture.
    ExpectLaidOut(
        "settings popup",
        QRect(1, 1, layout::kSettingsPopup.width - 2, layout::kSettingsPopup.height - 2),
        {At("Temp0.png", layout::kFahrenheitButton), At("Temp1.png", layout::kCelsiusButton),
         At("Start.png", layout::kAutostartButton), At("Version.png", layout::kVersionButton)});

    // The pages show their size of their pictures; the monitor page cuts its frame.
    const QRect page(1, 1, layout::kPage.width - 1, layout::kPage.height - 1);
    std::vector<Placed> monitor;
    for (const auto& gauge : layout::kMonitorGauges)
        monitor.push_back(At("Progress.png", gauge));
    for (const auto& bar : layout::kMonitorBars)
        monitor.push_back(At("Slider.png", bar));
    for (const auto& label : layout::kMonitorLabels) {
        monitor.push_back({"label", QRect(label.x, label.y, layout::kMonitorLabel.width,
                                          layout::kMonitorLabel.height)});
    }
    ExpectLaidOut("monitor page", page, monitor);

    // The display page shows one group and one preview at a time: the CPU's switches (the GPU's
    // stand at the same places), the group buttons, the display switch, the speed segments, the
    // animation and orientation buttons.
    const auto& buttons = layout::kDisplayButtons;
    for (const char* preview : {"CTempC_H.png", "CTempC_V.png"}) {
        const bool lying = QByteArray(preview).endsWith("_H.png");
        std::vector<Placed> display = {
            At("Tft_Cpu.png", layout::kGroupPicture),
            At(preview, lying ? layout::kPreviewLying : layout::kPreviewStanding),
        };
        for (int i = 0; i < 4; ++i)
            display.push_back(At("Open.png", buttons[i]));
        display.push_back(At("CBox.png", buttons[8]));
        display.push_back(At("GBox.png", buttons[9]));
        display.push_back(At("Open.png", buttons[10]));
        for (int i = 11; i < 14; ++i)
            display.push_back(At("Speed.png", buttons[i]));
        display.push_back(At("Animation.png", buttons[14]));
        display.push_back(At("Turn.png", buttons[15]));
        ExpectLaidOut("display page", QRect(0, 0, layout::kPage.width, layout::kPage.height),
                      display);
    }
}

TEST(SkinLayout, GroupPicturesSpanTheFourSwitchRows) {
    // The group picture names each of the four switch rows, left of the switches.
    namespace layout = tqv::layout;
    const auto& first = layout::kDisplayButtons[0];
    const auto& last = layout::kDisplayButtons[3];
    const QSize open = SizeOf(QStringLiteral("Open.png"));
    for (const char* name : {"Tft_Cpu.png", "Tft_Gpu.png"}) {
        const QRect picture(QPoint(layout::kGroupPicture.x, layout::kGroupPicture.y),
                            SizeOf(QString::fromLatin1(name)));
        EXPECT_LE(picture.top(), first.y + open.height() / 2) << name;
        EXPECT_GE(picture.bottom(), last.y + open.height() / 2) << name;
        EXPECT_LT(picture.right(), first.x) << name;
    }
}

// The backgrounds and the icon, as compiled into the program.
QImage Resource(const QString& name) {
    QImage image(QStringLiteral(":/skin/") + name);
    EXPECT_FALSE(image.isNull()) << name.toStdString();
    return image;
}

// Whether the opaque pixels of the 2x picture are exactly those inside opaque 1x pixels.
bool OpaqueAlike(const QImage& one, const QImage& two) {
    for (int y = 0; y < two.height(); ++y) {
        for (int x = 0; x < two.width(); ++x) {
            if ((qAlpha(two.pixel(x, y)) == 255) != (qAlpha(one.pixel(x / 2, y / 2)) == 255)) {
                return false;
            }
        }
    }
    return true;
}

TEST(SkinBackgrounds, SizesAndTwiceTheSize) {
    const std::pair<const char*, QSize> sizes[] = {
        {"333", {1051, 601}}, {"334", {720, 421}}, {"335", {720, 421}},
        {"336", {83, 101}},   {"338", {720, 421}}, {"icon128", {128, 128}},
    };
    for (const auto& [id, size] : sizes) {
        const QString name = QString::fromLatin1(id);
        EXPECT_EQ(Resource(name + QStringLiteral(".png")).size(), size) << id;
        EXPECT_EQ(Resource(name + QStringLiteral("@2x.png")).size(), size * 2) << id;
    }
}

TEST(SkinBackgrounds, MainWindowHasRoundedTransparentCorners) {
    const QImage one = Resource(QStringLiteral("333.png"));
    ASSERT_EQ(one.size(), QSize(1051, 601));
    // The picture's corners and those of the 1049 x 600 the window shows are cut away.
    for (const QPoint corner : {QPoint(0, 0), QPoint(1050, 0), QPoint(0, 600), QPoint(1050, 600),
                                QPoint(1048, 0), QPoint(0, 599), QPoint(1048, 599)}) {
        EXPECT_LT(qAlpha(one.pixel(corner)), 255) << corner.x() << "," << corner.y();
    }
    // Everything but the four corners is opaque, the window's last columns and row included.
    const int corner = 24;
    int notOpaque = 0;
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x) {
            const bool inCorner =
                (x < corner || x >= 1049 - corner) && (y < corner || y >= 600 - corner);
            notOpaque += !inCorner && qAlpha(one.pixel(x, y)) != 255;
        }
    }
    EXPECT_EQ(notOpaque, 0);
    EXPECT_TRUE(OpaqueAlike(one, Resource(QStringLiteral("333@2x.png"))));
}

TEST(SkinBackgrounds, PagesAndPopupHaveAHalfTransparentFrame) {
    for (const char* id : {"334", "335", "336"}) {
        const QImage one = Resource(QString::fromLatin1(id) + QStringLiteral(".png"));
        ASSERT_FALSE(one.isNull());
        int frameOpaque = 0;
        int insideNotOpaque = 0;
        for (int y = 0; y < one.height(); ++y) {
            for (int x = 0; x < one.width(); ++x) {
                const bool frame =
                    x == 0 || y == 0 || x == one.width() - 1 || y == one.height() - 1;
                const int alpha = qAlpha(one.pixel(x, y));
                frameOpaque += frame && alpha == 255;
                insideNotOpaque += !frame && alpha != 255;
            }
        }
        EXPECT_EQ(frameOpaque, 0) << id;
        EXPECT_EQ(insideNotOpaque, 0) << id;
        EXPECT_TRUE(OpaqueAlike(one, Resource(QString::fromLatin1(id) + QStringLiteral("@2x.png"))))
            << id;
    }
}

TEST(SkinBackgrounds, DisplayPageHasNoAlphaChannel) {
    for (const char* name : {"338.png", "338@2x.png"}) {
        const QByteArray png = Bytes(QStringLiteral(":/skin/") + QString::fromLatin1(name));
        ASSERT_GT(png.size(), 26);
        EXPECT_EQ(png.at(25), 2) << name << ": PNG colour type is not RGB";
        EXPECT_FALSE(Resource(QString::fromLatin1(name)).hasAlphaChannel()) << name;
    }
}

TEST(SkinBackgrounds, IconHasTransparentCorners) {
    for (const char* name : {"icon128.png", "icon128@2x.png"}) {
        const QImage icon = Resource(QString::fromLatin1(name));
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << name;
        EXPECT_EQ(qAlpha(icon.pixel(icon.width() / 2, icon.height() / 2)), 255) << name;
    }
}

TEST(SkinBackgrounds, ResourcesAreTheBuildsCurrentRender) {
    for (const char* id :
         {"333", "334", "335", "336", "338", "icon128", "zh_CN/333", "zh_CN/334", "zh_CN/338"}) {
        for (const char* suffix : {".png", "@2x.png"}) {
            const QString name = QLatin1String(id) + QLatin1String(suffix);
            EXPECT_EQ(Bytes(QStringLiteral(":/skin/") + name),
                      Bytes(QStringLiteral(TQV_SKIN_BACKGROUNDS_DIR "/") + name))
                << name.toStdString();
        }
    }
}

QStringList Lines(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The pictures with words in them: every picture of the page buttons (12 to 20), the settings
// popup's buttons (27 to 47), the switches (48, 49), the group pictures (66, 67) and the
// previews (69 to 92); of the backgrounds the main window's, the monitor page's and the display
// page's. The rest (symbols, "CPU"/"GPU", bars, rings) read the same in every language.
TEST(SkinCaptions, EachPictureWithWordsHasASimplifiedChineseCopyAtOneAndTwiceTheSize) {
    QSet<QString> withWords;
    for (const auto& [first, last] : {std::pair{12, 20}, {27, 47}, {48, 49}, {66, 67}, {69, 92}}) {
        for (int i = first; i <= last; ++i) {
            const std::string_view entry = tqv::SkinFileTable[static_cast<std::size_t>(i)];
            if (!entry.empty()) {
                withWords << QStringLiteral("zh_CN/") +
                                 QString::fromLatin1(entry.data(), qsizetype(entry.size()));
            }
        }
    }
    const QStringList files = Lines(QStringLiteral(TQV_SKIN_CAPTIONED_FILES));
    EXPECT_EQ(QSet<QString>(files.begin(), files.end()), withWords);

    const auto check = [](const QString& english, const QString& translated) {
        const QImage one = Load(translated);
        const QImage two = Load(TwiceName(translated));
        EXPECT_EQ(one.size(), Load(english).size()) << translated.toStdString();
        EXPECT_EQ(two.size(), one.size() * 2) << translated.toStdString();
        EXPECT_NE(Bytes(translated), Bytes(english)) << translated.toStdString();
        EXPECT_NE(Bytes(TwiceName(translated)), Bytes(TwiceName(english)))
            << translated.toStdString();
    };
    for (const QString& line : files) {
        check(kResources + QLatin1Char('/') + line.section(QLatin1Char('/'), 1),
              kResources + QLatin1Char('/') + line);
    }

    const QStringList backgrounds = Lines(QStringLiteral(TQV_SKIN_CAPTIONED_BACKGROUNDS));
    EXPECT_EQ(QSet<QString>(backgrounds.begin(), backgrounds.end()),
              (QSet<QString>{"zh_CN/333", "zh_CN/334", "zh_CN/338"}));
    for (const QString& line : backgrounds) {
        // The program's resources, as it loads them.
        check(
            QStringLiteral(":/skin/") + line.section(QLatin1Char('/'), 1) + QStringLiteral(".png"),
            QStringLiteral(":/skin/") + line + QStringLiteral(".png"));
    }
}

TEST(SkinIcons, HicolorSizesAndScalable) {
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage icon =
            Load(QStringLiteral(TQV_ICONS_DIR "/hicolor/%1x%1/apps/tarquelonvist.png").arg(size));
        EXPECT_EQ(icon.size(), QSize(size, size));
        EXPECT_TRUE(icon.hasAlphaChannel()) << size;
    }
    QSvgRenderer svg(QStringLiteral(TQV_ICONS_DIR "/hicolor/scalable/apps/tarquelonvist.svg"));
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBoxF(), QRectF(0, 0, 128, 128));

    // Drawn at 128 pixels, the scalable icon looks like the 128-pixel one: only the edges'
    // smoothing differs.
    QImage drawn(128, 128, QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    {
        QPainter p(&drawn);
        svg.render(&p);
    }
    const QImage png = Load(QStringLiteral(TQV_ICONS_DIR "/hicolor/128x128/apps/tarquelonvist.png"))
                           .convertToFormat(QImage::Format_ARGB32);
    double difference = 0;
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            const QRgb a = drawn.pixel(x, y);
            const QRgb b = png.pixel(x, y);
            difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                          std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b));
        }
    }
    EXPECT_LT(difference / (128 * 128 * 4), 2.0);
}

TEST(SkinPainter, SameBytesOnEveryRunWithoutTimeStamps) {
    QTemporaryDir first;
    QTemporaryDir second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    for (const QTemporaryDir* dir : {&first, &second}) {
        for (const char* what : {"files", "backgrounds", "icons"}) {
            const auto run = RunPainter({what, dir->filePath(QLatin1String(what)).toStdString()});
            ASSERT_EQ(run.exitCode, 0) << what << ": " << run.errors;
        }
    }
    const auto a = FilesBelow(first.path());
    const auto b = FilesBelow(second.path());
    ASSERT_EQ(a.size(), b.size());
    // English, the Simplified Chinese copies, at 1x and 2x: files, backgrounds; icons.
    EXPECT_EQ(a.size(), 164u + 108u + 12u + 6u + 9u);
    for (const auto& [relative, path] : a) {
        ASSERT_TRUE(b.count(relative)) << relative.toStdString();
        const QByteArray bytes = Bytes(path);
        EXPECT_EQ(bytes, Bytes(b.at(relative))) << relative.toStdString();
        if (relative.endsWith(QLatin1String(".png"))) {
            for (const std::string& type : ChunkTypes(bytes)) {
                EXPECT_TRUE(type != "tIME" && type != "tEXt" && type != "zTXt" && type != "iTXt")
                    << relative.toStdString() << " carries " << type;
            }
        }
    }
    // The build rendered the same bytes.
    for (const auto& [relative, path] : a) {
        QString built;
        if (relative.startsWith(QLatin1String("files/"))) {
            built = kResources + relative.mid(5);
        } else if (relative.startsWith(QLatin1String("backgrounds/"))) {
            built = QStringLiteral(TQV_SKIN_BACKGROUNDS_DIR) + relative.mid(11);
        } else {
            built = QStringLiteral(TQV_ICONS_DIR) + relative.mid(5);
        }
        EXPECT_EQ(Bytes(path), Bytes(built)) << relative.toStdString();
    }
}

TEST(SkinPainter, StopsWhenItsFontIsMissing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A font configuration with no fonts at all.
    QFile config(dir.filePath(QStringLiteral("fonts.conf")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("<?xml version=\"1.0\"?><fontconfig><dir>%1</dir>"
                                "<cachedir>%1/cache</cachedir></fontconfig>")
                     .arg(dir.filePath(QStringLiteral("no-fonts")))
                     .toUtf8());
    config.close();
    const QString out = dir.filePath(QStringLiteral("out"));
    const auto run = RunPainter({"files", out.toStdString()},
                                {{"FONTCONFIG_FILE", config.fileName().toStdString()}});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.errors.find("Noto Sans CJK SC"), std::string::npos) << run.errors;
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
}

TEST(SkinPainter, RefusesAListThatDiffersFromItsPictures) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile list(dir.filePath(QStringLiteral("list.txt")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    for (const QString& name : DistinctNames()) {
        if (name != QLatin1String("Turn_H.png")) {
            list.write(name.toUtf8() + '\n');
        }
    }
    list.write("Knob.png\n");
    list.close();
    const QString out = dir.filePath(QStringLiteral("out"));
    const auto run =
        RunPainter({"files", out.toStdString(), "--expect", list.fileName().toStdString()});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.errors.find("Knob.png"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("Turn_H.png"), std::string::npos) << run.errors;
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
}

}  // namespace
