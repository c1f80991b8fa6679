#include "tools/skin_preview.h"

#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QRegion>
#include <cmath>
#include <cstdio>

#include "controls/skin_file_table.h"
#include "controls/skin_layout.h"
#include "controls/skin_text.h"

namespace tqv::preview {
namespace {

// Painted by SkinnedPanel over its whole rectangle when it has no background or an empty one.
const QColor kPlainFill(27, 32, 48);

// One sample set: eight bar values in the order the monitor page's bars and labels use, plus the
// two gauge temperatures.
struct Readings {
    float values[8];  // load, clock, fan, power, for the CPU and then the GPU
    std::int32_t cpuTemp;
    std::int32_t gpuTemp;
};

// Three sets: a moderate one, one at the high end and one near idle. ShowSample wraps its step
// over them.
constexpr Readings kSamples[] = {
    {{37.9f, 3599.6f, 1210.f, 64.6f, 12.f, 1755.f, 980.f, 41.2f}, 45, 52},
    {{100.f, 4800.f, 2400.f, 180.f, 99.f, 2610.f, 3100.f, 320.f}, 88, 79},
    {{3.f, 800.f, 0.f, 8.f, 0.f, 210.f, 0.f, 11.f}, 7, 31},
};

// Chooses the unit from index % 4, so the CPU and GPU halves share units: index 5 (GPU clock) gets
// MHz like index 1. Load is truncated, so 37.9 shows as "37 %", while "%.f" rounds the others, so
// 3599.6 becomes "3600 MHz".
QString LabelText(int index, float value) {
    switch (index % 4) {
        case 0:
            return QString::asprintf("%d %%", static_cast<int>(value));
        case 1:
            return QString::asprintf("%.f MHz", static_cast<double>(value));
        case 2:
            return QString::asprintf("%.f RPM", static_cast<double>(value));
        default:
            return QString::asprintf("%.f W", static_cast<double>(value));
    }
}

}  // namespace

void WriteStandInSkin(const QString& folder) {
    // The Resources subfolder of `folder`; mkpath also creates any missing parent folders.
    const QString resources = ResourcesFolder(folder + u'/');
    QDir().mkpath(resources);
    // The bool that QImage::save returns is ignored, so a failed write goes unreported.
    auto save = [&](const QImage& image, const QString& path) { image.save(path, "PNG"); };
    // Starts every picture fully transparent in a premultiplied format, so the antialiased rounded
    // edges leave alpha outside the shape.
    auto canvas = [](int width, int height) {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    };

    // Buttons: a rounded plate with a caption, grey, blue when pressed, light when hovered.
    const struct {
        // Base id of the button's picture triple; its three looks are saved at skin, skin + 1 and
        // skin + 2.
        int skin;
        QSize size;
        const char* caption;
    } buttons[] = {{kSkinSet, {30, 30}, "S"},
                   {kSkinMin, {30, 30}, "_"},
                   {kSkinClose, {30, 30}, "X"},
                   {kSkinHdMon, {180, 70}, "Monitor"},
                   {kSkinHdInfo, {180, 70}, "Information"}};
    // Indexed by look, so plates[0] goes to id skin and plates[2] to id skin + 2.
    const QColor plates[3] = {QColor(60, 68, 88), QColor(40, 110, 190), QColor(95, 105, 130)};
    for (const auto& b : buttons) {
        for (int look = 0; look < 3; ++look) {
            QImage image = canvas(b.size.width(), b.size.height());
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(plates[look]);
            // The one-pixel inset leaves a transparent border around each plate.
            painter.drawRoundedRect(QRectF(1, 1, b.size.width() - 2, b.size.height() - 2), 6, 6);
            painter.setPen(Qt::white);
            QFont font = painter.font();
            // The 70-pixel page buttons get an 18-pixel caption; the 30-pixel title buttons get
            // 16.
            font.setPixelSize(b.size.height() > 40 ? 18 : 16);
            font.setBold(true);
            painter.setFont(font);
            painter.drawText(image.rect(), Qt::AlignCenter, QString::fromLatin1(b.caption));
            // Ends the painter before the image is saved; the pictures below do the same by
            // closing a scope.
            painter.end();
            save(image, SkinFilePath(resources, b.skin + look));
        }
    }

    // 170 x 10 with radius 5 gives fully round ends. The value bars load this id and kSkinSlider +
    // 2, and no other slider id.
    QImage track = canvas(170, 10);
    {
        QPainter painter(&track);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(42, 49, 66));
        painter.drawRoundedRect(QRectF(0, 0, 170, 10), 5, 5);
    }
    save(track, SkinFilePath(resources, kSkinSlider));
    QImage fill = canvas(170, 10);
    {
        QPainter painter(&fill);
        painter.setRenderHint(QPainter::Antialiasing);
        // The gradient runs across the full 170-pixel width, so a partly filled bar shows only its
        // darker start.
        QLinearGradient gradient(0, 0, 170, 0);
        gradient.setColorAt(0, QColor(40, 120, 200));
        gradient.setColorAt(1, QColor(87, 177, 227));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(0, 0, 170, 10), 5, 5);
    }
    save(fill, SkinFilePath(resources, kSkinSlider + 2));

    // A 190-pixel disc with a 150-pixel disc inset by 20 on top, leaving a 20-pixel ring band
    // around the gauge.
    QImage ring = canvas(190, 190);
    {
        QPainter painter(&ring);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(22, 27, 40));
        painter.drawEllipse(QRectF(0, 0, 190, 190));
        painter.setBrush(QColor(30, 36, 52));
        painter.drawEllipse(QRectF(20, 20, 150, 150));
    }
    save(ring, SkinFilePath(resources, kSkinProgress));

    // The main background is saved beside Resources rather than in it, under the id that
    // SampleMainWindow asks ResourceOr for.
    QImage window = canvas(1051, 601);
    {
        QPainter painter(&window);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(18, 22, 32));
        painter.drawRoundedRect(QRectF(0, 0, 1051, 601), 14, 14);
        painter.setPen(QColor(200, 210, 230));
        QFont font = painter.font();
        font.setPixelSize(20);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QPointF(30, 48), QStringLiteral("TARQUELONVIST"));
    }
    save(window, folder + QStringLiteral("/333.png"));

    // A non-premultiplied canvas filled at alpha 200 and then overpainted opaque from (1, 1) to
    // (718, 419). Only the outer one-pixel frame, columns 0 and 719 and rows 0 and 420, keeps
    // alpha 200.
    QImage page(720, 421, QImage::Format_ARGB32);
    page.fill(QColor(28, 34, 49, 200));
    {
        QPainter painter(&page);
        painter.fillRect(1, 1, 718, 419, QColor(28, 34, 49));
        // Two 340-pixel columns, at x 10 and x 370, back the CPU and GPU halves.
        painter.fillRect(10, 10, 340, 400, QColor(33, 40, 58));
        painter.fillRect(370, 10, 340, 400, QColor(33, 40, 58));
        painter.setPen(QColor(150, 160, 185));
        QFont font = painter.font();
        font.setPixelSize(13);
        painter.setFont(font);
        const char* captions[] = {"Utilization", "Frequency", "Fan", "TDP"};
        for (int i = 0; i < 4; ++i) {
            // Each caption sits 26 pixels below the y of one of the first four bar positions; the
            // GPU caption reuses the CPU bar's y.
            const int y = layout::kMonitorBars[i].y + 26;
            painter.drawText(QPointF(25, y), QStringLiteral("CPU ") + captions[i]);
            painter.drawText(QPointF(425, y), QStringLiteral("GPU ") + captions[i]);
        }
    }
    save(page, folder + QStringLiteral("/334.png"));
}

// Writes a one-screen configuration for Qt's offscreen platform. Width and height are the logical
// 1920 x 1080 scaled by `ratio` and rounded, so ratio 1.5 gives 2880 x 1620 with dpr 1.5.
void UseOffscreenScreen(qreal ratio, const QString& folder) {
    const QString path = folder + QStringLiteral("/screen.json");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QStringLiteral("{ \"screens\": [ { \"name\": \"screen\", \"x\": 0, \"y\": 0, "
                                  "\"width\": %1, \"height\": %2, \"logicalDpi\": 96, "
                                  "\"logicalBaseDpi\": 96, \"dpr\": %3 } ] }\n")
                       .arg(static_cast<int>(std::lround(1920 * ratio)))
                       .arg(static_cast<int>(std::lround(1080 * ratio)))
                       .arg(ratio)
                       .toUtf8());
    }
    // Set even when the file could not be opened. The platform plugin reads this variable when the
    // QApplication starts, so a later call has no effect.
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toLocal8Bit());
}

// Returns the resource image only when LoadPngResource reports success; otherwise `otherwise`
// passes through unchanged, null included.
std::unique_ptr<SkinImage> ResourceOr(int id, std::unique_ptr<SkinImage> otherwise) {
    std::unique_ptr<SkinImage> slot;
    if (LoadPngResource(id, slot))
        return slot;
    return otherwise;
}

// Only a present, non-empty background shapes the widget through its alpha; otherwise the panel
// stays rectangular.
SkinnedPanel::SkinnedPanel(std::unique_ptr<SkinImage> background, QSize size, QWidget* parent)
    : QWidget(parent), background_(std::move(background)) {
    resize(size);
    if (background_ && !background_->IsEmpty()) {
        QRegion region;
        CutRegionFromAlpha(*background_, region);
        setMask(region);
    }
}

SkinnedPanel::~SkinnedPanel() = default;

// Draws the background at its own pixel size from the top-left corner, not scaled to the widget. A
// missing or empty background falls back to kPlainFill.
void SkinnedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (background_ && !background_->IsEmpty()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        background_->Draw(painter, QRectF(0, 0, background_->width(), background_->height()));
    } else {
        painter.fillRect(rect(), kPlainFill);
    }
}

// A fixed 719 x 419 page. Bar i runs from 0 to kMonitorBarMaximum[i], and all bars share the track
// and fill pictures. The gauges share one ring picture.
SampleMonitorPage::SampleMonitorPage(std::unique_ptr<SkinImage> background,
                                     const QString& resources, QWidget* parent)
    : SkinnedPanel(std::move(background), QSize(719, 419), parent) {
    for (int i = 0; i < 8; ++i) {
        bars[i] = std::make_unique<ValueBar>(this);
        bars[i]->SetPosition(layout::kMonitorBars[i].x, layout::kMonitorBars[i].y);
        bars[i]->SetRange(0, layout::kMonitorBarMaximum[i]);
        bars[i]->LoadBarImages(SkinFilePath(resources, kSkinSlider),
                               SkinFilePath(resources, kSkinSlider + 2));
    }
    for (int i = 0; i < 8; ++i) {
        labels[i] = std::make_unique<TextLabel>(this);
        labels[i]->SetTextBrush(0xFFFFFFFF);
        labels[i]->CreateTextFont(SkinFontFamily(), 11.0);
        labels[i]->SetBox(layout::kMonitorLabels[i].x, layout::kMonitorLabels[i].y,
                          layout::kMonitorLabel.width, layout::kMonitorLabel.height);
    }
    for (int i = 0; i < 2; ++i) {
        gauges[i] = std::make_unique<ArcGauge>(this);
        gauges[i]->SetFonts(SkinFontFamily());
        gauges[i]->SetPosition(layout::kMonitorGauges[i].x, layout::kMonitorGauges[i].y);
        gauges[i]->LoadRingImage(SkinFilePath(resources, kSkinProgress));
    }
}

// The step is cast to size_t and then wrapped over the three sets, so step 4 shows the second set.
// Bar values are truncated to integers (37.9 becomes 37), while the labels keep their own
// formatting from LabelText.
void SampleMonitorPage::ShowSample(int step, int unit) {
    const Readings& r = kSamples[static_cast<std::size_t>(step) % std::size(kSamples)];
    for (int i = 0; i < 8; ++i) {
        bars[i]->SetValue(static_cast<std::int32_t>(r.values[i]));
        labels[i]->SetText(LabelText(i, r.values[i]));
    }
    // Gauge 0 always shows the CPU temperature and gauge 1 the GPU temperature. `unit` is passed
    // through to both unchanged.
    gauges[0]->SetValue(ArcGauge::kCpu, r.cpuTemp, unit);
    gauges[1]->SetValue(ArcGauge::kGpu, r.gpuTemp, unit);
}

// A compiled-in resource 333 takes precedence over `window`, and 334 over `page`.
SampleMainWindow::SampleMainWindow(const QString& resources, std::unique_ptr<SkinImage> window,
                                   std::unique_ptr<SkinImage> page, QWidget* parent)
    : SkinnedPanel(ResourceOr(333, std::move(window)),
                   QSize(layout::kMainWindow.width, layout::kMainWindow.height), parent) {
    const struct {
        layout::Place place;
        int skin;
    } buttons[] = {{layout::kSetButton, kSkinSet},
                   {layout::kMinButton, kSkinMin},
                   {layout::kCloseButton, kSkinClose},
                   {layout::kMonitorPageButton, kSkinHdMon},
                   {layout::kInfoPageButton, kSkinHdInfo}};
    // Runs over all five table entries, which fill the five slots of buttons_ one to one. Each
    // button loads its three pictures from ids skin, skin + 1 and skin + 2.
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        // The place's id becomes the button's control id.
        buttons_[i] = std::make_unique<ImageButton>(buttons[i].place.id, this);
        buttons_[i]->SetPosition(buttons[i].place.x, buttons[i].place.y);
        buttons_[i]->LoadImages(SkinFilePath(resources, buttons[i].skin),
                                SkinFilePath(resources, buttons[i].skin + 1),
                                SkinFilePath(resources, buttons[i].skin + 2));
    }
    // Index 3 is the monitor page button in the table above, marked selected because that page is
    // the one shown.
    buttons_[3]->SetSelected(true);
    // The page is created after the buttons and moved to the page panel's position within this
    // window.
    page_ = std::make_unique<SampleMonitorPage>(ResourceOr(334, std::move(page)), resources, this);
    page_->move(layout::kPagePanel.x, layout::kPagePanel.y);
}

}  // namespace tqv::preview
