// The hardware information page: eight captioned rows (processor, mainboard, memory, disk drive,
// graphics card, sound card, network card, system version) over background 335, filled once from
// the inventory collected at start and never changed afterwards.
//
// A value too wide for its row ends with "…" and shows the whole value as its tool tip. The
// context menu's "Copy" puts the whole inventory on the clipboard as text, a "caption: value"
// line per row. Screen readers read each value with its caption as its description.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <memory>

#include "controls/skin_layout.h"
#include "controls/text_label.h"
#include "ui/window_shape.h"

class QMenu;

namespace tqv {

class SensorHub;

class InfoPage : public QWidget {
  public:
    static constexpr int kWidth = layout::kPage.width;
    static constexpr int kHeight = layout::kPage.height;

    explicit InfoPage(QWidget* parent);
    ~InfoPage() override;

    // Sets the sixteen labels up and fills them from `hub`'s inventory. A disk drive or a sound
    // card that was not found leaves its value empty.
    void ShowInventory(const SensorHub* hub);

    // The label with dialog item `id` (1306 to 1319, 1326, 1327); null for another id.
    TextLabel* Label(int id) const;

    // The inventory as text: "caption: value" per row, rows 1 to 8, each line ended by '\n'.
    QString InventoryText() const;
    // Puts InventoryText on the clipboard.
    void CopyInventory() const;
    // The context menu: "Copy".
    std::unique_ptr<QMenu> MakeContextMenu();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    WindowShape shape_;
    // Items 1306 to 1319, then 1326 and 1327: caption and value of each row in turn.
    std::array<std::unique_ptr<TextLabel>, 16> labels_;
};

}  // namespace tqv
