#include "ui/info_page.h"

#include "controls/control_ids.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <string>

#include "controls/skin_text.h"
#include "sensors/sensor_hub.h"

namespace tqv {
namespace {

constexpr int kBackgroundId = 335;
constexpr qreal kPoints = 13.0;
constexpr int kRowHeight = 25;
constexpr int kCaptionX = 25;
constexpr int kCaptionWidth = 130;
constexpr int kValueX = 170;
constexpr int kValueWidth = 400;

struct Row {
    int captionItem;
    const char* caption;
    int valueItem;
    int y;
};

constexpr Row kRows[8] = {
    {control::CpuCaption, QT_TRANSLATE_NOOP("InfoPage", "CPU"), control::CpuValue, 30},
    {control::BoardCaption, QT_TRANSLATE_NOOP("InfoPage", "Mainboard"), control::BoardValue, 80},
    {control::RamCaption, QT_TRANSLATE_NOOP("InfoPage", "RAM"), control::RamValue, 130},
    {control::DiskCaption, QT_TRANSLATE_NOOP("InfoPage", "Disk Drive"), control::DiskValue, 180},
    {control::GraphicsCaption, QT_TRANSLATE_NOOP("InfoPage", "Graphics Card"),
     control::GraphicsValue, 230},
    {control::SoundCaption, QT_TRANSLATE_NOOP("InfoPage", "Sound Card"), control::SoundValue, 280},
    {control::NetworkCaption, QT_TRANSLATE_NOOP("InfoPage", "Network Card"), control::NetworkValue,
     330},
    {control::SystemCaption, QT_TRANSLATE_NOOP("InfoPage", "System Version"), control::SystemValue,
     380},
};

// The label slot of an item: items 1306 to 1319 in order, then 1326 and 1327.
int SlotOf(int id) {
    if (id >= control::CpuCaption && id <= control::NetworkValue)
        return id - control::CpuCaption;
    if (id == control::SystemCaption || id == control::SystemValue)
        return id - control::SystemCaption + 14;
    return -1;
}

// What a row says when the inventory found nothing for it.
constexpr const char* kNotFound = QT_TRANSLATE_NOOP("InfoPage", "Not found");

QString Translated(const char* text) {
    return QCoreApplication::translate("InfoPage", text);
}

QString Text(const std::string& utf8) {
    // Nothing but blanks (the system version's tab between no name and no version) is nothing.
    if (utf8.find_first_not_of(" \t") == std::string::npos)
        return Translated(kNotFound);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

InfoPage::InfoPage(QWidget* parent) : QWidget(parent), shape_(kBackgroundId) {
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        labels_[i] = std::make_unique<TextLabel>(this);
        const int id = i < 14 ? control::CpuCaption + static_cast<int>(i)
                              : control::SystemCaption + static_cast<int>(i) - 14;
        labels_[i]->setObjectName(QString::number(id));
    }
    shape_.Apply(*this);
    resize(kWidth, kHeight);
}

InfoPage::~InfoPage() = default;

TextLabel* InfoPage::Label(int id) const {
    const int slot = SlotOf(id);
    return slot < 0 ? nullptr : labels_[static_cast<std::size_t>(slot)].get();
}

void InfoPage::ShowInventory(const SensorHub* hub) {
    auto configure = [](TextLabel& label, int x, int y, int width, int alignment) {
        label.SetTextBrush(0xFFFFFFFF);
        label.CreateTextFont(SkinFontFamily(), kPoints);
        label.SetBox(x, y, width, kRowHeight);
        label.SetAlignment(alignment);
    };
    for (const Row& row : kRows)
        configure(*Label(row.captionItem), kCaptionX, row.y, kCaptionWidth,
                  TextLabel::kAlignRightCentre);
    for (const Row& row : kRows) {
        TextLabel& value = *Label(row.valueItem);
        configure(value, kValueX, row.y, kValueWidth, TextLabel::kAlignLeftTop);
        value.SetElided(true);
        value.setAccessibleDescription(Translated(row.caption));
    }

    for (const Row& row : kRows)
        Label(row.captionItem)->SetText(Translated(row.caption));

    if (!hub)
        return;
    Label(control::CpuValue)->SetText(Text(hub->cpuName));
    Label(control::BoardValue)->SetText(Text(hub->boardName));
    Label(control::RamValue)->SetText(Text(hub->ramText));
    Label(control::DiskValue)
        ->SetText(Text(hub->drives.empty() ? std::string() : hub->drives.front()));
    Label(control::GraphicsValue)->SetText(Text(hub->gpuName));
    Label(control::SoundValue)
        ->SetText(Text(hub->soundCards.empty() ? std::string() : hub->soundCards.front()));
    Label(control::NetworkValue)->SetText(Text(hub->networkName));
    Label(control::SystemValue)->SetText(Text(hub->osVersion));
}

QString InfoPage::InventoryText() const {
    QString text;
    for (const Row& row : kRows) {
        text += Translated(row.caption) + QStringLiteral(": ") + Label(row.valueItem)->text() +
                QLatin1Char('\n');
    }
    return text;
}

void InfoPage::CopyInventory() const {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(InventoryText());
}

std::unique_ptr<QMenu> InfoPage::MakeContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    menu->addAction(QCoreApplication::translate("InfoPage", "Copy"), this,
                    [this] { CopyInventory(); });
    return menu;
}

void InfoPage::contextMenuEvent(QContextMenuEvent* event) {
    MakeContextMenu()->exec(event->globalPos());
    event->accept();
}

void InfoPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    shape_.Paint(*this, painter);
}

}  // namespace tqv
