/*
 * Builds the settings popup's seven skin buttons, shows the unit and autostart passed to
 * Initialise, and sends each button press to the main window's service. A timer started by
 * Initialise calls CheckCursor, which closes the popup once CursorOutside holds. Enter and leave
 * events and TakeKeyboard set the flags that test reads. Initialise also places and shapes the
 * popup, so without it the timer never runs.
 */
#include "ui/settings_popup.h"

#include "controls/control_ids.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>

#include "controls/skin_file_table.h"
#include "ui/main_window.h"
#include "ui/skin_buttons.h"

namespace tqv {
namespace {

constexpr int kBackgroundId = 336;

// Ids 1005 to 1011 in order. The last three have no pictures and stay hidden.
constexpr ButtonPlace kButtons[7] = {
    Placed(layout::kFahrenheitButton, kSkinTemp0),
    Placed(layout::kCelsiusButton, kSkinTemp1),
    Placed(layout::kAutostartButton, kSkinStart),
    Placed(layout::kVersionButton, kSkinVersion),
    {control::PopupHidden1, -1, 0, 0},
    {control::PopupHidden2, -1, 0, 0},
    {control::PopupClose, -1, 0, 0},
};

}  // namespace

SettingsPopup::SettingsPopup(MainWindow& mainWindow, QRect placement, QRect opener)
    : QWidget(&mainWindow, Qt::Popup | Qt::FramelessWindowHint),
      mainWindow_(mainWindow),
      placement_(placement),
      opener_(opener),
      shape_(kBackgroundId),
      cursor_([] { return QCursor::pos(); }) {
    // Each popup deletes itself when closed, so each opening needs a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("TARQUELONVIST"));
    setFixedSize(kWidth, kHeight);
    MakeSkinButtons(buttons_, kButtons, *this, [this](int id) { OnCommand(id); });
    check_.setInterval(kCheckInterval);
    connect(&check_, &QTimer::timeout, this, &SettingsPopup::CheckCursor);
}

SettingsPopup::~SettingsPopup() = default;

void SettingsPopup::Initialise(const QString& skinFolder, std::uint8_t unit,
                               std::uint8_t autoStart) {
    unit_ = unit;
    autoStart_ = autoStart;

    LoadSkinTriples(buttons_, kButtons, skinFolder);
    Button(control::Version)
        ->setToolTip(QCoreApplication::translate("SettingsPopup", "Version %1")
                         .arg(QStringLiteral(TQV_VERSION)));
    ShowUnit();
    // Only 0 and 1 set the switch; any other value leaves the button as it was.
    if (autoStart_ == 0)
        Button(control::Autostart)->SetSelected(false);
    else if (autoStart_ == 1)
        Button(control::Autostart)->SetSelected(true);
    for (int id : {control::PopupHidden1, control::PopupHidden2, control::PopupClose})
        Button(id)->hide();
    shape_.Apply(*this);
    // Placed last, after shaping, at the screen rectangle given to the constructor.
    setGeometry(placement_.left(), placement_.top(), placement_.width(), placement_.height());
    // The closing check begins only now, once the popup has its place.
    check_.start();
}

ImageButton* SettingsPopup::Button(int id) const {
    return ControlWithId(kButtons, buttons_, id);
}

void SettingsPopup::ShowUnit() {
    Button(control::Fahrenheit)->SetSelected(unit_ == 0);
    Button(control::Celsius)->SetSelected(unit_ != 0);
}

// Each branch updates unit_ or autoStart_ and the buttons first, then hands the value to the
// service.
void SettingsPopup::OnCommand(int id) {
    switch (id) {
        case control::Fahrenheit:
            unit_ = 0;
            ShowUnit();
            mainWindow_.service().SetTemperatureUnit(0);
            break;
        case control::Celsius:
            unit_ = 1;
            ShowUnit();
            mainWindow_.service().SetTemperatureUnit(1);
            break;
        case control::Autostart:
            // The switch flips only between 0 and 1; with any other stored value a click does
            // nothing.
            if (autoStart_ == 0) {
                autoStart_ = 1;
                Button(control::Autostart)->SetSelected(true);
                mainWindow_.service().SetAutoStart(1);
            } else if (autoStart_ == 1) {
                autoStart_ = 0;
                Button(control::Autostart)->SetSelected(false);
                mainWindow_.service().SetAutoStart(0);
            }
            break;
        case control::PopupClose:
            close();
            break;
        default:
            break;
    }
}

bool SettingsPopup::CursorOutside() const {
    // When ShapeComesFromAlpha holds, the cursor position is not read; the test relies on the
    // pointer having entered and then left.
    if (ShapeComesFromAlpha())
        return pointerLeft_;
    const QPoint cursor = cursor_();
    // The opener counts as inside, so the popup stays open while the cursor is still on Set or on
    // the button it opened from.
    return !geometry().contains(cursor) && !opener_.contains(cursor);
}

void SettingsPopup::CheckCursor() {
    // While the keyboard holds the popup the check does nothing; enterEvent ends that.
    if (isVisible() && !keyboardHeld_ && CursorOutside())
        close();
}

void SettingsPopup::TakeKeyboard() {
    keyboardHeld_ = true;
    Button(control::Fahrenheit)->FocusByKeyboard();
}

void SettingsPopup::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsPopup::enterEvent(QEnterEvent* event) {
    // Entering clears an earlier leave, so a pointer that comes back keeps the popup open.
    keyboardHeld_ = false;
    pointerEntered_ = true;
    pointerLeft_ = false;
    QWidget::enterEvent(event);
}

void SettingsPopup::leaveEvent(QEvent* event) {
    // A leave before any entry, such as the popup opening away from the pointer, does not count.
    if (pointerEntered_)
        pointerLeft_ = true;
    QWidget::leaveEvent(event);
}

void SettingsPopup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    shape_.Paint(*this, painter);
}

}  // namespace tqv
