#include "ui/skin_buttons.h"

#include "controls/skin_image.h"

namespace tqv {

void MakeSkinButtons(std::span<std::unique_ptr<ImageButton>> buttons,
                     std::span<const ButtonPlace> places, QWidget& parent,
                     const std::function<void(int)>& onCommand) {
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        buttons[i] = std::make_unique<ImageButton>(places[i].id, &parent);
        buttons[i]->setObjectName(QString::number(places[i].id));
        buttons[i]->setFocusPolicy(Qt::NoFocus);
        buttons[i]->SetPosition(places[i].x, places[i].y);
        QObject::connect(buttons[i].get(), &ImageButton::command, &parent, onCommand);
    }
}

void LoadSkinTriple(ImageButton& button, const QString& skinFolder, int skin) {
    button.LoadImages(SkinFilePath(skinFolder, skin), SkinFilePath(skinFolder, skin + 1),
                      SkinFilePath(skinFolder, skin + 2));
}

void LoadSkinTriples(std::span<const std::unique_ptr<ImageButton>> buttons,
                     std::span<const ButtonPlace> places, const QString& skinFolder) {
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (places[i].skin >= 0)
            LoadSkinTriple(*buttons[i], skinFolder, places[i].skin);
    }
}

}  // namespace tqv
