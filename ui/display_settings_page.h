// The display settings page: what the attached display shows, over background 338. Eight value
// switches (the CPU's and the GPU's temperature, clock, fan and power), four at a time under a
// CPU/GPU group selector with the group's picture beside them; the display's on/off switch; three
// speed segments; the animation button; the orientation button; and a preview of the display for
// the value last touched, in the chosen orientation and temperature unit.
//
// A view of the display block in force: it shows the block it was last given (ShowSettings) and
// hands every change the user makes, one key at a time, to onChange; the owner (the main window)
// passes it to the monitor service, which writes the key to the settings file at once and hands
// the block to the monitor from its next cycle. The two load flags have no switch:
// the page hands them on as it received them.
//
// Values a hand edit put out of range stay in force until the user changes them: a speed above 2
// lights no segment, an animation other than 0 or 1 makes its button do nothing, a unit other than
// 0 or 1 never shows a temperature picture, and an orientation above 3 shows the standing pictures
// and leaves the preview unplaced until the orientation button first turns it (to 0).
//
// Every member function is called on the user-interface thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "controls/image_button.h"
#include "controls/image_view.h"
#include "controls/skin_layout.h"
#include "settings/display_settings.h"
#include "ui/window_shape.h"

namespace tqv {

class DisplaySettingsPage : public QWidget {
  public:
    static constexpr int kWidth = layout::kPage.width;
    static constexpr int kHeight = layout::kPage.height;

    // Where the preview stands for orientations 0 and 2 (the display lying) and 1 and 3
    // (standing).
    static constexpr QPoint kPreviewLying{layout::kPreviewLying.x, layout::kPreviewLying.y};
    static constexpr QPoint kPreviewStanding{layout::kPreviewStanding.x,
                                             layout::kPreviewStanding.y};

    explicit DisplaySettingsPage(QWidget* parent);
    ~DisplaySettingsPage() override;

    // Called once: keeps the Resources folder, the unit and the display block, derives the
    // switch states and sets every control up. Shows the CPU group.
    void InitDisplayPage(const QString& skinFolder, std::uint8_t temperatureUnit,
                         const DisplaySettings& settings);

    // The settings in force changed (from this page or elsewhere): the page shows them. Its own
    // change coming back changes nothing.
    void ShowSettings(std::uint8_t temperatureUnit, const DisplaySettings& settings);

    // Told of every key the user sets on the page, in the order they are set.
    std::function<void(DisplayKey key, std::uint8_t value)> onChange;

    // The unit changed: the preview shows the selected group's temperature in it.
    void SetTemperatureUnit(std::uint8_t unit);

    // The page's commands, by button id: 1014 to 1021 toggle one value, 1022 and 1023 select the
    // CPU or the GPU group, 1024 toggles the display, 1025 to 1027 set the speed to 0, 1 or 2,
    // 1028 toggles the animation, 1029 turns the orientation.
    void OnCommand(int id);

    enum Group : std::uint8_t { kCpuGroup = 0, kGpuGroup = 1 };
    // Shows the group's buttons, switches and picture and its temperature in the preview.
    void SelectGroup(Group group);
    // Shows value `index` (0 to 7: the CPU's temperature, clock, fan and power, then the GPU's)
    // in the preview for the current orientation and unit, without moving the preview. An index
    // above 7, or a temperature in a unit other than 0 or 1, leaves the picture as it was.
    void ShowPreview(int index);
    // Lights the speed segments up to the rotation speed; a speed above 2 changes nothing.
    void ShowSpeed();
    // Hands the key of switch state `slot`, just set, to onChange.
    void Apply(std::size_t slot);

    // The switch states, in the order CPU temperature, clock, fan, power, GPU temperature, clock,
    // fan, power, display on, rotation speed, animation, orientation.
    static constexpr std::size_t kSwitchCount = 12;
    std::array<std::uint8_t, kSwitchCount> switchStates() const;
    const DisplaySettings& displaySettings() const { return settings_; }
    std::uint8_t temperatureUnit() const { return temperatureUnit_; }
    int previewIndex() const { return previewIndex_; }
    Group selectedGroup() const { return selectedGroup_; }

    // The button with id `id` (1014 to 1029) and the view with id `id` (1324 preview, 1330 CPU
    // group picture, 1331 GPU group picture); null for another id.
    ImageButton* Button(int id) const;
    ImageView* View(int id) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void ToggleValue(int index);
    void ToggleDisplay();
    void SetSpeed(std::uint8_t speed);
    void ToggleAnimation();
    void TurnOrientation();
    void PlacePreview();
    // The switches, the speed segments and the animation button as the block has them.
    void ShowSwitches();
    void SetSwitchLook(ImageButton& button, int state);
    void SetSwitch(std::size_t slot, std::uint8_t value);

    WindowShape shape_;
    DisplaySettings settings_;
    QString skinFolder_;
    std::uint8_t temperatureUnit_ = 0;
    int previewIndex_ = 0;
    Group selectedGroup_ = kCpuGroup;
    std::array<std::unique_ptr<ImageButton>, 16> buttons_;
    std::array<std::unique_ptr<ImageView>, 3> views_;
};

}  // namespace tqv
