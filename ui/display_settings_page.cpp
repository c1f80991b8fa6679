#include "ui/display_settings_page.h"

#include "controls/control_ids.h"

#include <QPainter>

#include "controls/skin_file_table.h"
#include "settings/app_settings.h"
#include "ui/skin_buttons.h"

namespace tqv {
namespace {

constexpr int kBackgroundId = 338;

// Switch-state slots beyond the eight values.
constexpr std::size_t kSlotDisplayOn = 8;
constexpr std::size_t kSlotSpeed = 9;
constexpr std::size_t kSlotAnimation = 10;
constexpr std::size_t kSlotOrientation = 11;

constexpr int kFirstValueSwitch = control::CpuTempSwitch;
constexpr int kCpuGroupButton = control::CpuGroup;
constexpr int kGpuGroupButton = control::GpuGroup;
constexpr int kDisplaySwitch = control::DisplaySwitch;
constexpr int kFirstSpeedSegment = control::SpeedSlow;
constexpr int kAnimationButton = control::Animation;
constexpr int kOrientationButton = control::Orientation;

constexpr int kPreviewView = control::Preview;
constexpr int kCpuPictureView = control::CpuPicture;
constexpr int kGpuPictureView = control::GpuPicture;
constexpr QPoint kGroupPictureAt{layout::kGroupPicture.x, layout::kGroupPicture.y};

// Ids 1014 to 1029 in order: the CPU's four switches, the GPU's four at the same places, the
// group buttons, the display switch, the speed segments, the animation and orientation buttons.
constexpr ButtonPlace kButtons[16] = {
    Placed(layout::kDisplayButtons[0], kSkinOpen),
    Placed(layout::kDisplayButtons[1], kSkinOpen),
    Placed(layout::kDisplayButtons[2], kSkinOpen),
    Placed(layout::kDisplayButtons[3], kSkinOpen),
    Placed(layout::kDisplayButtons[4], kSkinOpen),
    Placed(layout::kDisplayButtons[5], kSkinOpen),
    Placed(layout::kDisplayButtons[6], kSkinOpen),
    Placed(layout::kDisplayButtons[7], kSkinOpen),
    Placed(layout::kDisplayButtons[8], kSkinCBox),
    Placed(layout::kDisplayButtons[9], kSkinGBox),
    Placed(layout::kDisplayButtons[10], kSkinOpen),
    Placed(layout::kDisplayButtons[11], kSkinSpeed),
    Placed(layout::kDisplayButtons[12], kSkinSpeed),
    Placed(layout::kDisplayButtons[13], kSkinSpeed),
    Placed(layout::kDisplayButtons[14], kSkinAnimation),
    Placed(layout::kDisplayButtons[15], kSkinTurn),
};

constexpr int kViewIds[3] = {kPreviewView, kCpuPictureView, kGpuPictureView};

// What each switch state is: its byte of the display block and that byte's key.
struct SwitchSetting {
    std::uint8_t DisplaySettings::*field;
    DisplayKey key;
};

// In switch-state order; the two load flags have no switch.
constexpr SwitchSetting kSwitchSettings[DisplaySettingsPage::kSwitchCount] = {
    {&DisplaySettings::showCpuTemp, DisplayKey::ShowCpuTemp},
    {&DisplaySettings::showCpuFreq, DisplayKey::ShowCpuFreq},
    {&DisplaySettings::showCpuFan, DisplayKey::ShowCpuFan},
    {&DisplaySettings::showCpuPower, DisplayKey::ShowCpuPower},
    {&DisplaySettings::showGpuTemp, DisplayKey::ShowGpuTemp},
    {&DisplaySettings::showGpuFreq, DisplayKey::ShowGpuFreq},
    {&DisplaySettings::showGpuFan, DisplayKey::ShowGpuFan},
    {&DisplaySettings::showGpuPower, DisplayKey::ShowGpuPower},
    {&DisplaySettings::displayOn, DisplayKey::DisplayOn},
    {&DisplaySettings::rotationSpeed, DisplayKey::RotationSpeed},
    {&DisplaySettings::animation, DisplayKey::Animation},
    {&DisplaySettings::orientation, DisplayKey::Orientation},
};

}  // namespace

DisplaySettingsPage::DisplaySettingsPage(QWidget* parent) : QWidget(parent), shape_(kBackgroundId) {
    MakeSkinButtons(buttons_, kButtons, *this, [this](int id) { OnCommand(id); });
    for (std::size_t i = 0; i < views_.size(); ++i) {
        views_[i] = std::make_unique<ImageView>(this);
        views_[i]->setObjectName(QString::number(kViewIds[i]));
    }
    resize(kWidth, kHeight);
    shape_.Apply(*this);
}

DisplaySettingsPage::~DisplaySettingsPage() = default;

ImageButton* DisplaySettingsPage::Button(int id) const {
    const int slot = id - kButtons[0].id;
    if (slot < 0 || slot >= static_cast<int>(buttons_.size()))
        return nullptr;
    return buttons_[static_cast<std::size_t>(slot)].get();
}

ImageView* DisplaySettingsPage::View(int id) const {
    for (std::size_t i = 0; i < views_.size(); ++i) {
        if (kViewIds[i] == id)
            return views_[i].get();
    }
    return nullptr;
}

std::array<std::uint8_t, DisplaySettingsPage::kSwitchCount> DisplaySettingsPage::switchStates()
    const {
    std::array<std::uint8_t, kSwitchCount> states{};
    for (std::size_t slot = 0; slot < kSwitchCount; ++slot)
        states[slot] = settings_.*kSwitchSettings[slot].field;
    return states;
}

void DisplaySettingsPage::SetSwitch(std::size_t slot, std::uint8_t value) {
    settings_.*kSwitchSettings[slot].field = value;
}

void DisplaySettingsPage::InitDisplayPage(const QString& skinFolder, std::uint8_t temperatureUnit,
                                          const DisplaySettings& settings) {
    skinFolder_ = skinFolder;
    settings_ = settings;
    temperatureUnit_ = temperatureUnit;

    auto loadImages = [this](int id) {
        LoadSkinTriple(*Button(id), skinFolder_, kButtons[id - kButtons[0].id].skin);
    };
    for (int slot = 0; slot < 8; ++slot)
        loadImages(kFirstValueSwitch + slot);
    loadImages(kDisplaySwitch);
    for (int i = 0; i < 3; ++i)
        loadImages(kFirstSpeedSegment + i);
    loadImages(kAnimationButton);
    loadImages(kOrientationButton);
    ShowSwitches();

    for (const auto& [id, skin] :
         {std::pair{kCpuPictureView, kSkinTftCpu}, std::pair{kGpuPictureView, kSkinTftGpu}}) {
        ImageView& view = *View(id);
        view.LoadPicture(SkinFilePath(skinFolder_, skin), true);
        view.setGeometry(QRect(kGroupPictureAt, QSize(static_cast<int>(view.pictureWidth()),
                                                      static_cast<int>(view.pictureHeight()))));
    }

    // The CPU group shows its temperature in the preview, which is then placed by its size.
    SelectGroup(kCpuGroup);
    PlacePreview();
}

void DisplaySettingsPage::ShowSwitches() {
    for (int slot = 0; slot < 8; ++slot) {
        SetSwitchLook(*Button(kFirstValueSwitch + slot),
                      settings_.*kSwitchSettings[static_cast<std::size_t>(slot)].field);
    }
    SetSwitchLook(*Button(kDisplaySwitch), settings_.displayOn);
    ShowSpeed();
    Button(kAnimationButton)->SetSelected(settings_.animation == 1);
}

void DisplaySettingsPage::ShowSettings(std::uint8_t unit, const DisplaySettings& settings) {
    if (unit != temperatureUnit_)
        SetTemperatureUnit(unit);
    if (settings == settings_)
        return;  // the page's own change coming back, or nothing of the page's
    const bool turned = settings.orientation != settings_.orientation;
    settings_ = settings;
    ShowSwitches();
    ShowPreview(previewIndex_);
    if (turned)
        PlacePreview();
}

void DisplaySettingsPage::SetSwitchLook(ImageButton& button, int state) {
    button.SetToggleState(state);
    button.SetToggleMode(true);
}

void DisplaySettingsPage::SelectGroup(Group group) {
    setUpdatesEnabled(false);
    selectedGroup_ = group;
    const bool cpu = group == kCpuGroup;

    // One picture for all three looks: the group buttons show which group is chosen, whatever
    // the mouse does.
    const QString cpuPicture = SkinFilePath(skinFolder_, cpu ? kSkinCBox : kSkinCBox + 1);
    const QString gpuPicture = SkinFilePath(skinFolder_, cpu ? kSkinGBox : kSkinGBox + 1);
    Button(kCpuGroupButton)->LoadImages(cpuPicture, cpuPicture, cpuPicture);
    Button(kGpuGroupButton)->LoadImages(gpuPicture, gpuPicture, gpuPicture);
    // Looks already built would keep the old pictures.
    Button(kCpuGroupButton)->ResetLooks();
    Button(kGpuGroupButton)->ResetLooks();

    // Hidden, not merely covered: a click at a shared place reaches the shown group's switch.
    const int hiddenFirst = cpu ? kFirstValueSwitch + 4 : kFirstValueSwitch;
    const int shownFirst = cpu ? kFirstValueSwitch : kFirstValueSwitch + 4;
    View(cpu ? kGpuPictureView : kCpuPictureView)->hide();
    for (int i = 0; i < 4; ++i)
        Button(hiddenFirst + i)->hide();
    View(cpu ? kCpuPictureView : kGpuPictureView)->show();
    for (int i = 0; i < 4; ++i)
        Button(shownFirst + i)->show();

    ShowPreview(cpu ? 0 : 4);
    setUpdatesEnabled(true);
}

void DisplaySettingsPage::ShowPreview(int index) {
    previewIndex_ = index;
    if (index < 0 || index > 7)
        return;
    const bool lying = settings_.orientation == 0 || settings_.orientation == 2;
    const bool cpu = index < 4;
    const int group = cpu ? (lying ? kSkinPreviewCpuH : kSkinPreviewCpuV)
                          : (lying ? kSkinPreviewGpuH : kSkinPreviewGpuV);
    // In each group of the table: temperature in Fahrenheit, in Celsius, clock, fan, power.
    int entry = 0;
    const int value = index % 4;
    if (value == 0) {
        if (temperatureUnit_ > 1)
            return;
        entry = temperatureUnit_ == 0 ? 0 : 1;
    } else {
        entry = value + 1;
    }
    View(kPreviewView)->LoadPicture(SkinFilePath(skinFolder_, group + entry), true);
}

void DisplaySettingsPage::PlacePreview() {
    QPoint at;
    switch (settings_.orientation) {
        case 0:
        case 2:
            at = kPreviewLying;
            break;
        case 1:
        case 3:
            at = kPreviewStanding;
            break;
        default:
            return;  // an orientation out of range leaves the preview where it is
    }
    ImageView& preview = *View(kPreviewView);
    preview.setGeometry(QRect(at, QSize(static_cast<int>(preview.pictureWidth()),
                                        static_cast<int>(preview.pictureHeight()))));
    preview.update();
}

void DisplaySettingsPage::ShowSpeed() {
    const std::uint8_t speed = settings_.rotationSpeed;
    if (speed > 2)
        return;
    for (int i = 0; i < 3; ++i)
        SetSwitchLook(*Button(kFirstSpeedSegment + i), i <= speed ? 1 : 0);
}

void DisplaySettingsPage::SetTemperatureUnit(std::uint8_t unit) {
    temperatureUnit_ = unit;
    if (selectedGroup_ == kCpuGroup)
        ShowPreview(0);
    else if (selectedGroup_ == kGpuGroup)
        ShowPreview(4);
}

void DisplaySettingsPage::OnCommand(int id) {
    if (id >= kFirstValueSwitch && id < kFirstValueSwitch + 8) {
        ToggleValue(id - kFirstValueSwitch);
        return;
    }
    switch (id) {
        case kCpuGroupButton:
            SelectGroup(kCpuGroup);
            break;
        case kGpuGroupButton:
            SelectGroup(kGpuGroup);
            break;
        case kDisplaySwitch:
            ToggleDisplay();
            break;
        case kFirstSpeedSegment:
        case kFirstSpeedSegment + 1:
        case kFirstSpeedSegment + 2:
            SetSpeed(static_cast<std::uint8_t>(id - kFirstSpeedSegment));
            break;
        case kAnimationButton:
            ToggleAnimation();
            break;
        case kOrientationButton:
            TurnOrientation();
            break;
        default:
            break;
    }
}

void DisplaySettingsPage::ToggleValue(int index) {
    const auto slot = static_cast<std::size_t>(index);
    // Any value but 0 counts as on (a hand edit may have left a 2).
    const std::uint8_t value = settings_.*kSwitchSettings[slot].field == 0 ? 1 : 0;
    SetSwitch(slot, value);
    SetSwitchLook(*Button(kFirstValueSwitch + index), value);
    ShowPreview(index);
    Apply(slot);
}

void DisplaySettingsPage::ToggleDisplay() {
    const std::uint8_t on = settings_.displayOn == 0 ? 1 : 0;
    settings_.displayOn = on;
    SetSwitchLook(*Button(kDisplaySwitch), on);
    Apply(kSlotDisplayOn);

    // All eight values follow the display, one key each; the two load flags stay as they are.
    for (std::size_t slot = 0; slot < 8; ++slot) {
        SetSwitch(slot, on);
        SetSwitchLook(*Button(kFirstValueSwitch + static_cast<int>(slot)), on);
        Apply(slot);
    }
}

void DisplaySettingsPage::SetSpeed(std::uint8_t speed) {
    settings_.rotationSpeed = speed;
    ShowSpeed();
    Apply(kSlotSpeed);
}

void DisplaySettingsPage::ToggleAnimation() {
    std::uint8_t animation = 0;
    if (settings_.animation == 1)
        animation = 0;
    else if (settings_.animation == 0)
        animation = 1;
    else
        return;  // a hand-edited value: the button does nothing
    settings_.animation = animation;
    Button(kAnimationButton)->SetSelected(animation == 1);
    Apply(kSlotAnimation);
}

void DisplaySettingsPage::TurnOrientation() {
    int orientation = settings_.orientation + 1;
    if (orientation > 3)
        orientation = 0;
    settings_.orientation = static_cast<std::uint8_t>(orientation);
    Apply(kSlotOrientation);
    ShowPreview(previewIndex_);
    PlacePreview();
}

void DisplaySettingsPage::Apply(std::size_t slot) {
    if (onChange)
        onChange(kSwitchSettings[slot].key, settings_.*kSwitchSettings[slot].field);
}

void DisplaySettingsPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    shape_.Paint(*this, painter);
}

}  // namespace tqv
