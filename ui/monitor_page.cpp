/*
 * Builds the monitor page's eight bars, eight value texts and two gauges, places and skins them,
 * and turns each cycle record the bridge delivers into a frame that sets them. The tables below
 * pair each layout place with the MonitorBar it shows. ValueOfBar maps that to the readings' index
 * 0 to 9, which ties the controls to the sensor menus. The last frame is kept, so a change of
 * temperature unit redraws the gauges without a new record. The sensor menus need a SensorChooser;
 * without candidates the context menu is ignored.
 */
#include "ui/monitor_page.h"

#include "controls/control_ids.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QPainter>
#include <algorithm>
#include <utility>

#include "controls/skin_file_table.h"
#include "controls/skin_layout.h"
#include "controls/skin_text.h"
#include "ui/control_names.h"
#include "ui/skin_buttons.h"

namespace tqv {
namespace {

// The shape handed to WindowShape, which both sets the page's outline and paints it.
constexpr int kBackgroundId = 334;

// A bar of the layout: its place, its range's top and the value it shows.
struct BarPlace {
    layout::Place at;
    std::int32_t maximum;
    MonitorBar shows;
};

// The bars in item order: the CPU's load, clock, fan and power on the left, the GPU's on the
// right.
constexpr BarPlace kBars[8] = {
    {layout::kMonitorBars[0], layout::kMonitorBarMaximum[0], MonitorBar::CpuLoad},
    {layout::kMonitorBars[1], layout::kMonitorBarMaximum[1], MonitorBar::CpuClock},
    {layout::kMonitorBars[2], layout::kMonitorBarMaximum[2], MonitorBar::CpuFan},
    {layout::kMonitorBars[3], layout::kMonitorBarMaximum[3], MonitorBar::CpuPower},
    {layout::kMonitorBars[4], layout::kMonitorBarMaximum[4], MonitorBar::GpuLoad},
    {layout::kMonitorBars[5], layout::kMonitorBarMaximum[5], MonitorBar::GpuClock},
    {layout::kMonitorBars[6], layout::kMonitorBarMaximum[6], MonitorBar::GpuFan},
    {layout::kMonitorBars[7], layout::kMonitorBarMaximum[7], MonitorBar::GpuPower},
};

// The value texts, each to the right of its bar, in the order they are set up.
struct LabelPlace {
    layout::Place at;
    MonitorBar shows;
};
// Indexed in step with labels_, as kBars is with bars_: the constructor, InitMonitorPage and
// ShowCycle each pair labels_[i] with kLabels[i].
constexpr LabelPlace kLabels[8] = {
    {layout::kMonitorLabels[0], MonitorBar::CpuLoad},
    {layout::kMonitorLabels[1], MonitorBar::CpuClock},
    {layout::kMonitorLabels[2], MonitorBar::CpuFan},
    {layout::kMonitorLabels[3], MonitorBar::CpuPower},
    {layout::kMonitorLabels[4], MonitorBar::GpuLoad},
    {layout::kMonitorLabels[5], MonitorBar::GpuClock},
    {layout::kMonitorLabels[6], MonitorBar::GpuFan},
    {layout::kMonitorLabels[7], MonitorBar::GpuPower},
};
constexpr qreal kLabelPoints = 11.0;

// The value (in the readings' order) a bar or a text shows.
int ValueOfBar(MonitorBar bar) {
    // Readings run CPU temperature, clock, fan, power and load as 0 to 4, and the GPU's the same
    // as 5 to 9. The temperatures, 0 and 5, belong to the gauges, so no bar maps to them. For
    // example GpuFan gives 7.
    switch (bar) {
        case MonitorBar::CpuClock:
            return 1;
        case MonitorBar::CpuFan:
            return 2;
        case MonitorBar::CpuPower:
            return 3;
        case MonitorBar::CpuLoad:
            return 4;
        case MonitorBar::GpuClock:
            return 6;
        case MonitorBar::GpuFan:
            return 7;
        case MonitorBar::GpuPower:
            return 8;
        case MonitorBar::GpuLoad:
            return 9;
    }
    // Reached only for a value outside the enum; -1 then matches no reading.
    return -1;
}

// The gauges show the CPU's and the GPU's temperature.
constexpr int kGaugeValues[2] = {0, 5};

// What value `value` (0 to 9, the readings' order) measures, as screen readers hear its control.
QString ValueName(int value) {
    // The two gauge values get their names here, since no bar maps to them.
    if (value == 0 || value == 5) {
        return QCoreApplication::translate("ArcGauge", "%1 temperature")
            .arg(value == 0 ? QStringLiteral("CPU") : QStringLiteral("GPU"));
    }
    // Inverts ValueOfBar by search: for 4 the loop stops at CpuLoad and returns its name. A value
    // no bar has, such as 10, falls through to an empty name.
    for (int bar = 0; bar < kMonitorBarCount; ++bar) {
        if (ValueOfBar(static_cast<MonitorBar>(bar)) == value)
            return MonitorValueName(static_cast<MonitorBar>(bar));
    }
    return QString();
}

}  // namespace

MonitorPage::MonitorPage(QWidget* parent)
    : QWidget(parent),
      shape_(kBackgroundId),
      bridge_([this](const CycleRecord& record) { ShowCycle(record); }) {
    resize(kWidth, kHeight);
    shape_.Apply(*this);
    // Bars are named by their value while labels are only described by it, so a screen reader
    // hears the bar's meaning and the label's own text.
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        bars_[i] = std::make_unique<ValueBar>(this);
        bars_[i]->setObjectName(QString::number(kBars[i].at.id));
        bars_[i]->setAccessibleName(MonitorValueName(kBars[i].shows));
        labels_[i] = std::make_unique<TextLabel>(this);
        labels_[i]->setObjectName(QString::number(kLabels[i].at.id));
        labels_[i]->setAccessibleDescription(MonitorValueName(kLabels[i].shows));
    }
    for (std::size_t i = 0; i < gauges_.size(); ++i) {
        gauges_[i] = std::make_unique<ArcGauge>(this);
        gauges_[i]->setObjectName(QString::number(layout::kMonitorGauges[i].id));
    }
    // Until showEvent the bridge delivers nothing, so ShowCycle never runs for a page that has not
    // been shown.
    bridge_.SetReceiving(false);  // not shown yet
}

void MonitorPage::InitMonitorPage(const QString& skinFolder) {
    const QString track = SkinFilePath(skinFolder, kSkinSlider);
    // The fill image sits two skin entries after the track's.
    const QString fill = SkinFilePath(skinFolder, kSkinSlider + 2);
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        bars_[i]->SetPosition(kBars[i].at.x, kBars[i].at.y);
        // Each bar's own maximum from the layout table becomes its top, so the values SetValue
        // gets are read against that range.
        bars_[i]->SetRange(0, kBars[i].maximum);
        bars_[i]->LoadBarImages(track, fill);
    }
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        labels_[i]->SetTextBrush(0xFFFFFFFF);
        labels_[i]->CreateTextFont(SkinFontFamily(), kLabelPoints);
        labels_[i]->SetBox(kLabels[i].at.x, kLabels[i].at.y, layout::kMonitorLabel.width,
                           layout::kMonitorLabel.height);
    }
    for (std::size_t i = 0; i < gauges_.size(); ++i) {
        gauges_[i]->SetFonts(SkinFontFamily());
        gauges_[i]->SetPosition(layout::kMonitorGauges[i].x, layout::kMonitorGauges[i].y);
        gauges_[i]->LoadRingImage(SkinFilePath(skinFolder, kSkinProgress));
    }
}

// Redraws from the stored frame; before the first frame only unit_ changes.
void MonitorPage::SetTemperatureUnit(std::uint8_t unit) {
    unit_ = unit;
    ShowGauges();
}

// ControlWithId takes the layout table in the same order as the control array; an id not in the
// table gives null.
ValueBar* MonitorPage::Bar(int id) const {
    return ControlWithId(layout::kMonitorBars, bars_, id);
}

TextLabel* MonitorPage::Label(int id) const {
    return ControlWithId(layout::kMonitorLabels, labels_, id);
}

ArcGauge* MonitorPage::Gauge(int id) const {
    return ControlWithId(layout::kMonitorGauges, gauges_, id);
}

// Gauges are tested first, then each bar before its label, and the first rectangle containing pos
// wins. A click on the CPU gauge gives 0, one on the GPU fan bar gives 7.
int MonitorPage::ValueAt(QPoint pos) const {
    for (std::size_t i = 0; i < gauges_.size(); ++i) {
        if (gauges_[i]->geometry().contains(pos))
            return kGaugeValues[i];
    }
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        if (bars_[i]->geometry().contains(pos))
            return ValueOfBar(kBars[i].shows);
        if (labels_[i]->geometry().contains(pos))
            return ValueOfBar(kLabels[i].shows);
    }
    return -1;
}

void MonitorPage::contextMenuEvent(QContextMenuEvent* event) {
    // A keyboard request has no useful position, so instead of asking ValueAt it opens the menu of
    // all ten values near the page's upper middle.
    if (event->reason() == QContextMenuEvent::Keyboard && chooser_.candidates) {
        OpenValuesMenu(mapToGlobal(QPoint(width() / 2, height() / 3)));
        event->accept();
        return;
    }
    const int value = ValueAt(event->pos());
    // An ignored event passes on to the parent widget, so a right click on empty background, or
    // with no chooser set, still reaches it.
    if (value < 0 || !chooser_.candidates) {
        event->ignore();
        return;
    }
    OpenSensorMenu(value, event->globalPos());
    event->accept();
}

void MonitorPage::OpenSensorMenu(int value, QPoint globalPos) {
    // 10 matches the size of the array candidates returns, so the index below stays in range.
    if (value < 0 || value >= 10 || !chooser_.candidates)
        return;
    // Only one menu is kept at a time; a closed menu deletes itself through WA_DeleteOnClose, and
    // the QPointer then reads null.
    if (sensorMenu_)
        sensorMenu_->close();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("sensorMenu"));
    FillSensorMenu(*menu, value, chooser_.candidates()[static_cast<std::size_t>(value)]);
    sensorMenu_ = menu;
    menu->popup(globalPos);
}

void MonitorPage::OpenValuesMenu(QPoint globalPos) {
    if (!chooser_.candidates)
        return;
    if (sensorMenu_)
        sensorMenu_->close();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("valuesMenu"));
    // One call fetches all ten lists, so every submenu reflects the same moment.
    const std::array<ValueSensors, 10> all = chooser_.candidates();
    for (int value = 0; value < 10; ++value) {
        QMenu* sub = menu->addMenu(ValueName(value));
        FillSensorMenu(*sub, value, all[static_cast<std::size_t>(value)]);
    }
    sensorMenu_ = menu;
    menu->popup(globalPos);
}

void MonitorPage::FillSensorMenu(QMenu& menu, int value, const ValueSensors& sensors) {
    // The group, owned by the menu, makes the checkable actions exclusive, so only one of Default
    // and the candidates shows a check.
    auto* group = new QActionGroup(&menu);
    // The value is captured now, while the chooser is read at the moment of the click, so a
    // chooser replaced in between receives the choice.
    const auto choose = [this, value](const std::string& id) {
        if (chooser_.choose)
            chooser_.choose(static_cast<std::size_t>(value), id);
    };
    // A candidate without an id cannot be chosen; if none has one, Default is shown but disabled.
    const bool choosable = std::any_of(sensors.candidates.begin(), sensors.candidates.end(),
                                       [](const SensorCandidate& c) { return !c.id.empty(); });
    QAction* byDefault = menu.addAction(QCoreApplication::translate("MonitorPage", "Default"),
                                        [choose] { choose(std::string()); });
    byDefault->setCheckable(true);
    // Default is checked whenever the user has made no choice, whatever chosen points at.
    byDefault->setChecked(!sensors.chosenByUser);
    byDefault->setEnabled(choosable);
    group->addAction(byDefault);
    menu.addSeparator();
    if (sensors.candidates.empty()) {
        menu.addAction(QCoreApplication::translate("MonitorPage", "No sensor found"))
            ->setEnabled(false);
    }
    for (std::size_t i = 0; i < sensors.candidates.size(); ++i) {
        const SensorCandidate& candidate = sensors.candidates[i];
        // A candidate without an id is listed by its name and greyed out below.
        QString text = QString::fromStdString(candidate.id.empty() ? candidate.name : candidate.id);
        if (!candidate.device.empty())
            text += QStringLiteral("  (%1)").arg(QString::fromStdString(candidate.device));
        // The first candidate is marked as the one Default uses, but only when choosing is
        // possible at all.
        if (i == 0 && choosable)
            text = QCoreApplication::translate("MonitorPage", "%1, the default").arg(text);
        QAction* action = menu.addAction(text, [choose, id = candidate.id] { choose(id); });
        action->setCheckable(true);
        // A candidate is checked only when the user chose it; otherwise Default holds the check.
        action->setChecked(static_cast<int>(i) == sensors.chosen && sensors.chosenByUser);
        action->setEnabled(!candidate.id.empty());
        group->addAction(action);
    }
}

void MonitorPage::ShowCycle(const CycleRecord& record) {
    // The frame is computed in the record's own unit, while ShowGauges below draws the gauges in
    // unit_.
    const MonitorFrame frame = ComputeMonitorFrame(record.readings, record.unit);
    for (std::size_t i = 0; i < bars_.size(); ++i)
        bars_[i]->SetValue(frame.bar(kBars[i].shows));
    for (std::size_t i = 0; i < labels_.size(); ++i)
        labels_[i]->SetText(QString::fromUtf8(frame.label(kLabels[i].shows)));
    // Kept so SetTemperatureUnit can redraw the gauges without waiting for the next record.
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
        // A gauge with no reading is shown as absent rather than at a value.
        if (lastFrame_->absent(gauge)) {
            gauges_[i]->SetAbsent();
        } else {
            gauges_[i]->SetValue(which, lastFrame_->gauge(gauge), unit_);
        }
    }
}

void MonitorPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Receiving resumes only after the base handler has run.
    bridge_.SetReceiving(true);
}

void MonitorPage::hideEvent(QHideEvent* event) {
    // Stopped before the base handler runs, so no record reaches the controls of a hidden page.
    bridge_.SetReceiving(false);
    QWidget::hideEvent(event);
}

void MonitorPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    shape_.Paint(*this, painter);
}

}  // namespace tqv
