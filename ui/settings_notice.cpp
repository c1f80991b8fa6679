/*
 * Turns a settings save state into a one-line warning and shows it in a label on the main window,
 * hidden while the last save succeeded.
 */
#include "ui/settings_notice.h"

#include <QCoreApplication>
#include <QWidget>

#include "controls/skin_text.h"
#include "controls/text_label.h"

namespace tqv {
namespace {

constexpr qreal kPoints = 10.0;
// A warm amber on the dark panel: read as a warning, not as a value.
constexpr QRgb kColour = 0xFFF2B45A;

}  // namespace

// Saved gives an empty text, which Show reads as hide. An empty path means there is no file at
// all, so the text says the settings live only in memory; otherwise it names the path and the
// reason.
QString SaveNoticeText(const SettingsController::SaveState& state) {
    if (state.saved)
        return {};
    const QString reason = QString::fromStdString(state.reason);
    if (state.path.empty())
        return QCoreApplication::translate("SettingsNotice", "Settings are kept in memory only: %1")
            .arg(reason);
    return QCoreApplication::translate("SettingsNotice", "Changes not saved to %1: %2")
        .arg(QString::fromStdString(state.path), reason);
}

// The label is a child of the window and starts hidden, so nothing shows until Show gets an
// unsaved state.
SettingsNotice::SettingsNotice(QWidget& window) : label_(std::make_unique<TextLabel>(&window)) {
    label_->CreateTextFont(SkinFontFamily(), kPoints);
    label_->SetTextBrush(kColour);
    label_->SetAlignment(TextLabel::kAlignLeftTop);
    label_->SetBox(kBox.x(), kBox.y(), kBox.width(), kBox.height());
    label_->setAccessibleName(QCoreApplication::translate("SettingsNotice", "Settings notice"));
    label_->hide();
}

SettingsNotice::~SettingsNotice() = default;

void SettingsNotice::Show(const SettingsController::SaveState& state) {
    const QString text = SaveNoticeText(state);
    label_->SetText(text);
    // The tool tip repeats the text, so a line cut off at the box's width can still be read whole.
    label_->setToolTip(text);
    label_->setVisible(!text.isEmpty());
}

QString SettingsNotice::text() const {
    return label_->text();
}

bool SettingsNotice::visible() const {
    // Asked relative to the parent, so the result reflects the notice's own state even while the
    // window itself is hidden.
    return label_->isVisibleTo(label_->parentWidget());
}

}  // namespace tqv
