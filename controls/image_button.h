// The image button: a push button drawn entirely from three pictures (normal, pressed, hover)
// over what its parent paints beneath it, so that it looks transparent. Its three looks are
// composed once, at its first paint, over a one-time snapshot of the parent's painting; every
// later paint shows one prepared look.
//
// Which look a paint shows: the pressed look while `selected`; else, in toggle mode, the normal
// look for `toggleState` 0, the pressed look for 1 and the look shown last for any other value;
// else the pressed look while the mouse button is down on it, the hover look while the mouse
// rests on it, and the normal look otherwise.
//
// A click emits clicked() and command(id()). Used on the user-interface thread only.
//
// Keyboard: a button that takes the focus by Tab or Shift+Tab (Qt::TabFocus; a click never gives
// it the focus) shows a focus ring, a 2-pixel rounded outline in the skin's light accent colour
// just inside its edge, and Space clicks it. The ring stays while the window is left and entered
// again and goes when the focus moves on. Screen readers see it as a button with the action
// "Press", a switch (SetSwitch) as a checkable one (controls/accessible_controls.h).
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QString>
#include <memory>

class QPainter;

#include "controls/skin_image.h"

namespace tqv {

class ImageButton : public QAbstractButton {
    Q_OBJECT

  public:
    enum class Look { None, Normal, Pressed, Hover };

    // The focus ring's colour (the skin's light accent), its width and its corner radius.
    static constexpr QRgb kFocusRingColour = 0xFF8FD3F5;
    static constexpr qreal kFocusRingWidth = 2;
    static constexpr qreal kFocusRingRadius = 4;

    // `id` is the command the owner receives on a click. The button starts 0 x 0 at (0, 0).
    ImageButton(int id, QWidget* parent);
    ~ImageButton() override;

    int id() const { return id_; }

    // Where LoadImages places the button, in the parent's coordinates.
    void SetPosition(int x, int y);

    // Loads the three pictures (full paths) and moves the button to its position at the normal
    // picture's size; a missing normal picture makes it 0 x 0. An empty hover path leaves the
    // button without a hover picture: its hover look is then the normal picture brightened. A
    // missing pressed or hover file leaves that look the bare background. Looks already built are
    // kept (see ResetLooks).
    void LoadImages(const QString& normalPath, const QString& pressedPath,
                    const QString& hoverPath);

    // Each setter requests a repaint of the whole button. User-interface thread only, like every
    // member function.
    bool selected() const { return selected_; }
    void SetSelected(bool selected);
    bool toggleMode() const { return toggleMode_; }
    void SetToggleMode(bool toggleMode);
    int toggleState() const { return toggleState_; }
    void SetToggleState(int toggleState);

    // Drops the background snapshot and the three looks and requests a repaint; the next paint
    // takes a new snapshot and builds the looks from the current pictures. The look shown last
    // stays the current look until then.
    void ResetLooks();

    // A switch is told to screen readers as checkable, checked while it shows its chosen look:
    // `selected`, or in toggle mode toggle state 1.
    void SetSwitch(bool isSwitch) { switch_ = isSwitch; }
    bool isSwitch() const { return switch_; }
    bool switchedOn() const { return selected_ || (toggleMode_ && toggleState_ == 1); }

    // Whether the button has the focus from the keyboard, and so shows its ring.
    bool focusRingShown() const { return keyboardFocus_ && hasFocus(); }
    // Gives the button the focus as Tab would, ring included.
    void FocusByKeyboard();
    // While clicked() and command() are emitted: whether the mouse clicked (and not Space, a
    // screen reader's action or a call).
    bool clickedByMouse() const { return clickedByMouse_; }

    bool looksBuilt() const { return looksBuilt_; }
    // What the last paint showed; None before the first paint.
    Look currentLook() const { return currentLook_; }

  signals:
    void command(int id);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // Tells screen readers when the switched-on state changed since `before`.
    void TellSwitchChange(bool before);
    void PaintFocusRing(QPainter& painter) const;
    void BuildLooks(qreal ratio);
    QImage ComposeLook(const SkinImage* image, qreal ratio, bool brighten) const;
    Look ChooseLook() const;
    const QImage& LookImage(Look look) const;

    int id_;
    std::unique_ptr<SkinImage> normalImage_;
    std::unique_ptr<SkinImage> pressedImage_;
    std::unique_ptr<SkinImage> hoverImage_;
    QImage background_;
    QImage normalLook_;
    QImage pressedLook_;
    QImage hoverLook_;
    qreal looksRatio_ = 0;
    Look currentLook_ = Look::None;
    int x_ = 0;
    int y_ = 0;
    int toggleState_ = 0;
    bool hover_ = false;
    bool looksBuilt_ = false;
    bool selected_ = false;
    bool toggleMode_ = false;
    bool switch_ = false;
    bool keyboardFocus_ = false;
    bool clickedByMouse_ = false;
};

// The normal picture's colours through the hover matrix: red, green and blue each scaled by 1.05
// and raised by 0.05 (of full scale), alpha unchanged.
QImage BrightenedForHover(const QImage& image);

}  // namespace tqv
