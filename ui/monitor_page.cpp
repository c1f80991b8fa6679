#include "ui/monitor_page.h"

#include <QPainter>
#include <utility>

#include "controls/skin_file_table.h"
#include "controls/skin_text.h"
#include "ui/skin_buttons.h"

namespace tqv {
namespace {

constexpr int kBackgroundId = 334;

struct BarPlace {
    int id;
    int x;
    int y;
    std::int32_t maximum;
    MonitorBar shows;
};

// The bars in item order: the CPU's load, clock, fan and power on the left, the GPU's on the
// right.
constexpr BarPlace kBars[8] = {
    {1200, 25, 230, 100, MonitorBar::CpuLoad},  {1201, 25, 275, 5000, MonitorBar::CpuClock},
    {1202, 25, 320, 5000, MonitorBar::CpuFan},  {1203, 25, 365, 1000, MonitorBar::CpuPower},
    {1204, 425, 230, 100, MonitorBar::GpuLoad}, {1205, 425, 275, 5000, MonitorBar::GpuClock},
    {1206, 425, 320, 5000, MonitorBar::GpuFan}, {1207, 425, 365, 1000, MonitorBar::GpuPower},
};

struct LabelPlace {
    int id;
    int x;
    int y;
    MonitorBar shows;
};

// The value texts, each to the right of its bar, in the order they are set up.
constexpr LabelPlace kLabels[8] = {
    {1300, 200, 244, MonitorBar::CpuLoad}, {1301, 200, 290, MonitorBar::CpuClock},
    {1302, 200, 335, MonitorBar::CpuFan},  {1328, 200, 383, MonitorBar::CpuPower},
    {1303, 600, 244, MonitorBar::GpuLoad}, {1304, 600, 290, MonitorBar::GpuClock},
    {1305, 600, 335, MonitorBar::GpuFan},  {1329, 600, 383, MonitorBar::GpuPower},
};
constexpr int kLabelWidth = 90;
constexpr int kLabelHeight = 25;
constexpr qreal kLabelPoints = 11.0;

struct GaugePlace {
    int id;
    int x;
    int y;
};
constexpr GaugePlace kGauges[2] = {{1320, 70, 18}, {1321, 470, 18}};

}  // namespace

MonitorPage::MonitorPage(QWidget* parent)
    : QWidget(parent),
      shape_(kBackgroundId),
      bridge_([this](const CycleRecord& record) { ShowCycle(record); }) {
    resize(kWidth, kHeight);
    shape_.Apply(*this);
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        bars_[i] = std::make_unique<ValueBar>(this);
        bars_[i]->setObjectName(QString::number(kBars[i].id));
        labels_[i] = std::make_unique<TextLabel>(this);
        labels_[i]->setObjectName(QString::number(kLabels[i].id));
    }
    for (std::size_t i = 0; i < gauges_.size(); ++i) {
        gauges_[i] = std::make_unique<ArcGauge>(this);
        gauges_[i]->setObjectName(QString::number(kGauges[i].id));
    }
    bridge_.SetReceiving(false);  // not shown yet
}

void MonitorPage::InitMonitorPage(const QString& skinFolder) {
    const QString track = SkinFilePath(skinFolder, kSkinSlider);
    const QString fill = SkinFilePath(skinFolder, kSkinSlider + 2);
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        bars_[i]->SetPosition(kBars[i].x, kBars[i].y);
        bars_[i]->SetRange(0, kBars[i].maximum);
        bars_[i]->LoadBarImages(track, fill);
    }
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        labels_[i]->SetTextBrush(0xFFFFFFFF);
        labels_[i]->CreateTextFont(SkinFontFamily(), kLabelPoints);
        labels_[i]->SetBox(kLabels[i].x, kLabels[i].y, kLabelWidth, kLabelHeight);
    }
    for (std::size_t i = 0; i < gauges_.size(); ++i) {
        gauges_[i]->SetFonts(SkinFontFamily());
        gauges_[i]->SetPosition(kGauges[i].x, kGauges[i].y);
        gauges_[i]->LoadRingImage(SkinFilePath(skinFolder, kSkinProgress));
    }
}

void MonitorPage::SetTemperatureUnit(std::uint8_t unit) {
    unit_ = unit;
    ShowGauges();
}

ValueBar* MonitorPage::Bar(int id) const {
    return ControlWithId(kBars, bars_, id);
}

TextLabel* MonitorPage::Label(int id) const {
    return ControlWithId(kLabels, labels_, id);
}

ArcGauge* MonitorPage::Gauge(int id) const {
    return ControlWithId(kGauges, gauges_, id);
}

void MonitorPage::ShowCycle(const CycleRecord& record) {
    const MonitorFrame frame = ComputeMonitorFrame(record.readings, record.unit);
    for (std::size_t i = 0; i < bars_.size(); ++i)
        bars_[i]->SetValue(frame.bar(kBars[i].shows));
    for (std::size_t i = 0; i < labels_.size(); ++i)
        labels_[i]->SetText(QString::fromUtf8(frame.label(kLabels[i].shows)));
    lastFrame_ = frame;
    ShowGauges();
}

void MonitorPage::ShowGauges() {
    // Before the first frame the gauges show their rings only.
    if (!lastFrame_)
        return;
    const std::pair<MonitorGauge, int> shows[2] = {{MonitorGauge::Cpu, ArcGauge::kCpu},
                                                   {MonitorGauge::Gpu, ArcGauge::kGpu}};
    for (std::size_t i = 0; i < gauges_.size(); ++i) {
        const auto [gauge, which] = shows[i];
        if (lastFrame_->absent(gauge)) {
            gauges_[i]->SetAbsent();
        } else {
            gauges_[i]->SetValue(which, lastFrame_->gauge(gauge), unit_);
        }
    }
}

void MonitorPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    bridge_.SetReceiving(true);
}

void MonitorPage::hideEvent(QHideEvent* event) {
    bridge_.SetReceiving(false);
    QWidget::hideEvent(event);
}

void MonitorPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    shape_.Paint(*this, painter);
}

}  // namespace tqv
