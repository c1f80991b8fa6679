// The window's notice that setting changes are being lost: one line of text at the bottom of the
// page panel, in the skin's font, shown while the last change could not be written to the
// settings file and gone once a later one could. The tray icon's tool tip carries the same
// words, so a user who finds the window hidden learns it there.
#pragma once

#include <QRect>
#include <QString>
#include <memory>

#include "settings/app_settings.h"

class QWidget;

namespace tqv {

class TextLabel;

// The notice for a save state; empty while the changes are saved.
QString SaveNoticeText(const SettingsController::SaveState& state);

class SettingsNotice {
  public:
    // Below the page panel (238, 96, 719 x 419), across its width.
    static constexpr QRect kBox{238, 522, 719, 22};

    explicit SettingsNotice(QWidget& window);
    ~SettingsNotice();

    // Shows the notice for `state`, or hides it when the changes are saved.
    void Show(const SettingsController::SaveState& state);
    QString text() const;
    bool visible() const;

  private:
    std::unique_ptr<TextLabel> label_;
};

}  // namespace tqv
