#include "ui/settings_popup.h"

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
    Placed(layout::kCelsiusButton, kSkinTemp0),
    Placed(layout::kFahrenheitButton, kSkinTemp1),
    Placed(layout::kAutostartButton, kSkinStart),
    Placed(layout::kVersionButton, kSkinVersion),
    {1009, -1, 0, 0},
    {1010, -1, 0, 0},
    {1011, -1, 0, 0},
};

}  // namespace

SettingsPopup::SettingsPopup(MainWindow& mainWindow, QRect placement, QRect opener)
    : QWidget(&mainWindow, Qt::Popup | Qt::FramelessWindowHint),
      mainWindow_(mainWindow),
      placement_(placement),
      opener_(opener),
      shape_(kBackgroundId),
      cursor_([] { return QCursor::pos(); }) {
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
    Button(1008)->setToolTip(QStringLiteral("Version " TQV_VERSION));
    ShowUnit();
    if (autoStart_ == 0)
        Button(1007)->SetSelected(false);
    else if (autoStart_ == 1)
        Button(1007)->SetSelected(true);
    for (int id : {1009, 1010, 1011})
        Button(id)->hide();
    shape_.Apply(*this);
    setGeometry(placement_.left(), placement_.top(), placement_.width(), placement_.height());
    check_.start();
}

ImageButton* SettingsPopup::Button(int id) const {
    return ControlWithId(kButtons, buttons_, id);
}

void SettingsPopup::ShowUnit() {
    Button(1005)->SetSelected(unit_ == 0);
    Button(1006)->SetSelected(unit_ != 0);
}

void SettingsPopup::OnCommand(int id) {
    switch (id) {
        case 1005:
            unit_ = 0;
            ShowUnit();
            mainWindow_.service().SetTemperatureUnit(0);
            break;
        case 1006:
            unit_ = 1;
            ShowUnit();
            mainWindow_.service().SetTemperatureUnit(1);
            break;
        case 1007:
            if (autoStart_ == 0) {
                autoStart_ = 1;
                Button(1007)->SetSelected(true);
                mainWindow_.service().SetAutoStart(1);
            } else if (autoStart_ == 1) {
                autoStart_ = 0;
                Button(1007)->SetSelected(false);
                mainWindow_.service().SetAutoStart(0);
            }
            break;
        case 1011:
            close();
            break;
        default:
            break;
    }
}

bool SettingsPopup::CursorOutside() const {
    if (ShapeComesFromAlpha())
        return pointerLeft_;
    const QPoint cursor = cursor_();
    return !geometry().contains(cursor) && !opener_.contains(cursor);
}

void SettingsPopup::CheckCursor() {
    if (isVisible() && !keyboardHeld_ && CursorOutside())
        close();
}

void SettingsPopup::TakeKeyboard() {
    keyboardHeld_ = true;
    Button(1005)->FocusByKeyboard();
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
    keyboardHeld_ = false;
    pointerEntered_ = true;
    pointerLeft_ = false;
    QWidget::enterEvent(event);
}

void SettingsPopup::leaveEvent(QEvent* event) {
    if (pointerEntered_)
        pointerLeft_ = true;
    QWidget::leaveEvent(event);
}

void SettingsPopup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    shape_.Paint(*this, painter);
}

}  // namespace tqv
