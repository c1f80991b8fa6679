// The settings popup: an 82 x 101 panel that drops down under the main window's Set button,
// shaped by background 336, with the temperature unit buttons "Temp0" (Fahrenheit) and "Temp1"
// (Celsius), the autostart switch "Start" and a "Version" button that does nothing. Every change
// goes at once to the monitor service, which writes it and tells every view.
//
// It is made afresh for each press of Set and runs modally over the main window (a popup takes
// all input while it is open) while the monitor worker goes on. It has no close control: a check
// every 150 ms closes it once the cursor is neither on it nor on the Set button it opened from
// (the path between the two), which also covers the moment it opens, with the cursor still on
// Set. Under Wayland, where a program does not learn where the cursor is outside its own
// windows, the check closes it once the pointer has entered it and left it again.
//
// From the keyboard: opened otherwise than by a click on Set (Space, a screen reader's action),
// it takes the keyboard (TakeKeyboard): its first button has the focus ring, Tab and Space work
// in it, and the cursor check waits until the pointer has been on the popup. A popup holds the
// keyboard grab while it is open, so the window manager never sees Alt+F4; the popup closes itself
// on it. The Version button's tool tip is the program's version.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "controls/image_button.h"
#include "controls/skin_layout.h"
#include "ui/window_shape.h"

namespace tqv {

class MainWindow;

class SettingsPopup : public QWidget {
  public:
    static constexpr int kWidth = layout::kSettingsPopup.width;
    static constexpr int kHeight = layout::kSettingsPopup.height;
    static constexpr std::chrono::milliseconds kCheckInterval{150};

    // `placement` is the popup's rectangle in screen coordinates; `opener` the Set button's.
    SettingsPopup(MainWindow& mainWindow, QRect placement, QRect opener);
    ~SettingsPopup() override;

    // The dialog's initialisation with the main window's current settings: buttons placed and
    // skinned, the unit and the autostart shown, the shape set, the popup placed.
    void Initialise(const QString& skinFolder, std::uint8_t unit, std::uint8_t autoStart);

    // Used from the keyboard: the first button takes the focus with its ring, and the cursor
    // check waits until the pointer has been on the popup.
    void TakeKeyboard();
    bool keyboardHeld() const { return keyboardHeld_; }

    // The popup's commands, by button id (1005 to 1011).
    void OnCommand(int id);

    // One closing check: closes the popup when the cursor has left it.
    void CheckCursor();
    // Where the check takes the cursor from (screen coordinates); the real cursor by default.
    void SetCursorSource(std::function<QPoint()> source) { cursor_ = std::move(source); }

    // The button with id `id` (1005 to 1011); null for another id.
    ImageButton* Button(int id) const;
    std::uint8_t unit() const { return unit_; }
    std::uint8_t autoStart() const { return autoStart_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void ShowUnit();
    bool CursorOutside() const;

    MainWindow& mainWindow_;
    QRect placement_;
    QRect opener_;
    std::uint8_t unit_ = 0;
    std::uint8_t autoStart_ = 0;
    WindowShape shape_;
    std::array<std::unique_ptr<ImageButton>, 7> buttons_;
    QTimer check_;
    std::function<QPoint()> cursor_;
    bool pointerEntered_ = false;
    bool pointerLeft_ = false;
    bool keyboardHeld_ = false;
};

}  // namespace tqv
