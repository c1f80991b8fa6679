// The hardware information page: eight captioned rows (processor, mainboard, memory, disk drive,
// graphics card, sound card, network card, system version) over background 335, filled once from
// the inventory collected at start and never changed afterwards.
#pragma once

#include <QWidget>
#include <array>
#include <memory>

#include "controls/static_ex.h"
#include "ui/window_shape.h"

namespace tqv {

class SensorHub;

class CHDInfoDlg : public QWidget {
  public:
    static constexpr int kWidth = 719;
    static constexpr int kHeight = 419;

    explicit CHDInfoDlg(QWidget* parent);
    ~CHDInfoDlg() override;

    // Sets the sixteen labels up and fills them from `hub`'s inventory. A disk drive or a sound
    // card that was not found leaves its value empty.
    void ShowInventory(const SensorHub* hub);

    // The label with dialog item `id` (1306 to 1319, 1326, 1327); null for another id.
    CStaticEx* Label(int id) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    WindowShape shape_;
    // Items 1306 to 1319, then 1326 and 1327: caption and value of each row in turn.
    std::array<std::unique_ptr<CStaticEx>, 16> labels_;
};

}  // namespace tqv
