// The information page: its sixteen labels' boxes, alignments and texts from the inventory, and
// the rows whose device was not found ("Not found").
#include "ui/info_page.h"

#include <gtest/gtest.h>

#include "sensors/sensor_hub.h"
#include "tests/controls/controls_test_support.h"

namespace tqv {
namespace {

struct Row {
    int caption;
    int value;
    int y;
    const char* captionText;
};

constexpr Row kRows[8] = {
    {1306, 1307, 30, "CPU"},
    {1308, 1309, 80, "Mainboard"},
    {1310, 1311, 130, "RAM"},
    {1312, 1313, 180, "Disk Drive"},
    {1314, 1315, 230, "Graphics Card"},
    {1316, 1317, 280, "Sound Card"},
    {1318, 1319, 330, "Network Card"},
    {1326, 1327, 380, "System Version"},
};

TEST(InfoPageTest, RowsShowTheInventoryInTheirBoxes) {
    SensorHub hub;
    hub.cpuName = "Test Processor 8-Core";
    hub.boardName = "Test Board X570";
    hub.ramText = "Test Memory 32 GB DDR4";
    hub.drives = {"Test Drive 1 TB", "Second Drive"};
    hub.gpuName = "Test Graphics 8 GB";
    hub.soundCards = {"Test Audio", "Second Audio"};
    hub.networkName = "Test Ethernet";
    hub.osVersion = "Debian GNU/Linux\t12 (bookworm)";
    InfoPage page(nullptr);
    page.ShowInventory(&hub);

    EXPECT_EQ(page.size(), QSize(719, 419));
    const char* values[8] = {"Test Processor 8-Core",  "Test Board X570",
                             "Test Memory 32 GB DDR4", "Test Drive 1 TB",
                             "Test Graphics 8 GB",     "Test Audio",
                             "Test Ethernet",          "Debian GNU/Linux\t12 (bookworm)"};
    for (int i = 0; i < 8; ++i) {
        const Row& row = kRows[i];
        SCOPED_TRACE(row.captionText);
        TextLabel* caption = page.Label(row.caption);
        TextLabel* value = page.Label(row.value);
        ASSERT_NE(caption, nullptr);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(caption->geometry(), QRect(25, row.y, 130, 25));
        EXPECT_EQ(caption->alignment(), TextLabel::kAlignRightCentre);
        EXPECT_EQ(caption->text(), QString::fromLatin1(row.captionText));
        EXPECT_EQ(value->geometry(), QRect(170, row.y, 400, 25));
        EXPECT_EQ(value->alignment(), TextLabel::kAlignLeftTop);
        EXPECT_EQ(value->text(), QString::fromUtf8(values[i]));
    }
    EXPECT_EQ(page.Label(1320), nullptr);
}

// A row whose device was not found says so rather than standing blank; so does a system version
// of neither name nor version (its tab alone).
TEST(InfoPageTest, RowsFoundEmptySayNotFound) {
    SensorHub hub;
    hub.cpuName = "Prozessor ÄÖÜ";
    hub.osVersion = "\t";
    InfoPage page(nullptr);
    page.ShowInventory(&hub);
    EXPECT_EQ(page.Label(1307)->text(), QStringLiteral("Prozessor ÄÖÜ"));
    EXPECT_EQ(page.Label(1312)->text(), QStringLiteral("Disk Drive"));
    for (int value : {1309, 1311, 1313, 1315, 1317, 1319, 1327}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(page.Label(value)->text(), QStringLiteral("Not found"));
    }
    EXPECT_EQ(page.Label(1316)->text(), QStringLiteral("Sound Card"));
}

}  // namespace
}  // namespace tqv
