#include "ui/info_page.h"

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
    {1306, "CPU", 1307, 30},
    {1308, "Mainboard", 1309, 80},
    {1310, "RAM", 1311, 130},
    {1312, "Disk Drive", 1313, 180},
    {1314, "Graphics Card", 1315, 230},
    {1316, "Sound Card", 1317, 280},
    {1318, "Network Card", 1319, 330},
    {1326, "System Version", 1327, 380},
};

// The label slot of an item: items 1306 to 1319 in order, then 1326 and 1327.
int SlotOf(int id) {
    if (id >= 1306 && id <= 1319)
        return id - 1306;
    if (id == 1326 || id == 1327)
        return id - 1326 + 14;
    return -1;
}

// What a row says when the inventory found nothing for it.
constexpr const char* kNotFound = "Not found";

QString Text(const std::string& utf8) {
    // Nothing but blanks (the system version's tab between no name and no version) is nothing.
    if (utf8.find_first_not_of(" \t") == std::string::npos)
        return QString::fromLatin1(kNotFound);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

InfoPage::InfoPage(QWidget* parent) : QWidget(parent), shape_(kBackgroundId) {
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        labels_[i] = std::make_unique<TextLabel>(this);
        const int id = i < 14 ? 1306 + static_cast<int>(i) : 1326 + static_cast<int>(i) - 14;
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
    for (const Row& row : kRows)
        configure(*Label(row.valueItem), kValueX, row.y, kValueWidth, TextLabel::kAlignLeftTop);

    for (const Row& row : kRows)
        Label(row.captionItem)->SetText(QString::fromLatin1(row.caption));

    if (!hub)
        return;
    Label(1307)->SetText(Text(hub->cpuName));
    Label(1309)->SetText(Text(hub->boardName));
    Label(1311)->SetText(Text(hub->ramText));
    Label(1313)->SetText(Text(hub->drives.empty() ? std::string() : hub->drives.front()));
    Label(1315)->SetText(Text(hub->gpuName));
    Label(1317)->SetText(Text(hub->soundCards.empty() ? std::string() : hub->soundCards.front()));
    Label(1319)->SetText(Text(hub->networkName));
    Label(1327)->SetText(Text(hub->osVersion));
}

void InfoPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    shape_.Paint(*this, painter);
}

}  // namespace tqv
