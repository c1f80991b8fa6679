// The information page: its sixteen labels' boxes, alignments and texts from the inventory, and
// the rows whose device was not found ("Not found"); a value too long for its row, elided with its
// whole text as tool tip, and the inventory copied from the context menu.
#include "ui/info_page.h"
#include "controls/skin_layout.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include "sensors/sensor_hub.h"
#include "tests/controls/controls_test_support.h"

namespace tqv {
namespace {

// Checks the information page built from a SensorHub through ShowInventory: each row is a
// right-aligned caption label beside a left-aligned value label, both found by id through Label.
// The table of rows drives the geometry and text checks in the first test, and the other two tests
// use the same ids directly. Empty inventory fields show "Not found" in the value label while the
// caption stays. A value wider than its box is elided on screen but keeps its whole text in
// text(), the tool tip, the accessible name and the copied inventory.
struct Row {
    int caption;
    int value;
    int y;
    const char* captionText;
};

// Rows are 50 px apart from y 30 to 380; ids pair as caption then caption+1, and the last row
// jumps to 1326/1327.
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
    // Only the first drive is expected in the Disk Drive row; "Second Drive" must not appear.
    hub.drives = {"Test Drive 1 TB", "Second Drive"};
    hub.gpuName = "Test Graphics 8 GB";
    hub.soundCards = {"Test Audio", "Second Audio"};
    hub.networkName = "Test Ethernet";
    // The tab stays in the shown value exactly as given.
    hub.osVersion = "Debian GNU/Linux\t12 (bookworm)";
    InfoPage page(nullptr);
    page.ShowInventory(&hub);

    EXPECT_EQ(page.size(), QSize(layout::kPage.width, layout::kPage.height));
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
        // Caption box spans x 25 to 155, leaving 15 px before the value box at x 170.
        EXPECT_EQ(caption->geometry(), QRect(25, row.y, 130, 25));
        EXPECT_EQ(caption->alignment(), TextLabel::kAlignRightCentre);
        EXPECT_EQ(caption->text(), QString::fromLatin1(row.captionText));
        EXPECT_EQ(value->geometry(), QRect(170, row.y, 400, 25));
        EXPECT_EQ(value->alignment(), TextLabel::kAlignLeftTop);
        EXPECT_EQ(value->text(), QString::fromUtf8(values[i]));
    }
    // 1320 sits in the id gap between the seventh and eighth rows and has no label.
    EXPECT_EQ(page.Label(1320), nullptr);
}

// A row whose device was not found says so rather than standing blank; so does a system version
// of neither name nor version (its tab alone).
TEST(InfoPageTest, RowsFoundEmptySayNotFound) {
    SensorHub hub;
    // Non-ASCII letters must come through unchanged.
    hub.cpuName = "Prozessor ÄÖÜ";
    // A tab with nothing on either side counts as not found.
    hub.osVersion = "\t";
    InfoPage page(nullptr);
    page.ShowInventory(&hub);
    EXPECT_EQ(page.Label(1307)->text(), QStringLiteral("Prozessor ÄÖÜ"));
    // Only the value label changes for a missing device; the caption keeps its name.
    EXPECT_EQ(page.Label(1312)->text(), QStringLiteral("Disk Drive"));
    // Every value row except CPU, including the tab-only system version.
    for (int value : {1309, 1311, 1313, 1315, 1317, 1319, 1327}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(page.Label(value)->text(), QStringLiteral("Not found"));
    }
    EXPECT_EQ(page.Label(1316)->text(), QStringLiteral("Sound Card"));
}

TEST(InfoPageTest, ALongValueIsElidedWithItsWholeTextAsToolTipAndCopyTakesEveryRow) {
    SensorHub hub;
    hub.cpuName = "Test Processor 8-Core";
    hub.boardName =
        "A mainboard whose name goes on and on, far past the four hundred pixels of "
        "its row, with revision, firmware and serial number";
    hub.ramText = "Test Memory 32 GB DDR4";
    hub.gpuName = "Test Graphics 8 GB";
    hub.networkName = "Test Ethernet";
    hub.osVersion = "Debian GNU/Linux 12 (bookworm)";
    InfoPage page(nullptr);
    page.ShowInventory(&hub);
    page.show();

    TextLabel& board = *page.Label(1309);
    const QString whole = QString::fromStdString(hub.boardName);
    EXPECT_EQ(board.text(), whole);
    // U+2026 is the ellipsis that marks elided text.
    EXPECT_TRUE(board.shownText().endsWith(QChar(0x2026)));
    EXPECT_EQ(board.toolTip(), whole);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&board)->text(QAccessible::Name), whole);
    // The accessible description names the row, taken from its caption.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&board)->text(QAccessible::Description),
              QStringLiteral("Mainboard"));
    TextLabel& cpu = *page.Label(1307);
    // A value that fits is shown whole and gets no tool tip.
    EXPECT_EQ(cpu.shownText(), cpu.text());
    EXPECT_TRUE(cpu.toolTip().isEmpty());

    std::unique_ptr<QMenu> menu = page.MakeContextMenu();
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* copy = menu->actions().first();
    EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
    // Clearing first means the check sees only what Copy writes.
    QGuiApplication::clipboard()->clear();
    copy->trigger();
    // One "Caption: value" line per row in table order, each ending in a newline, with the board
    // name unelided and empty rows as "Not found".
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("CPU: Test Processor 8-Core\n"
                             "Mainboard: ") +
                  whole +
                  QStringLiteral("\n"
                                 "RAM: Test Memory 32 GB DDR4\n"
                                 "Disk Drive: Not found\n"
                                 "Graphics Card: Test Graphics 8 GB\n"
                                 "Sound Card: Not found\n"
                                 "Network Card: Test Ethernet\n"
                                 "System Version: Debian GNU/Linux 12 (bookworm)\n"));
}

}  // namespace
}  // namespace tqv
