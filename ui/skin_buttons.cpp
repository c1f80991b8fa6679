/*
 * Builds a parent's image buttons from a table of places, then loads their pictures.
 * MakeSkinButtons makes each button, names it, places it and sends its command to one callback, in
 * reading order, so Tab follows the screen. LoadSkinTriples later gives each button three
 * consecutive skin entries. `buttons` and `places` are parallel spans read at the same index.
 */
#include "ui/skin_buttons.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "controls/skin_image.h"
#include "ui/control_names.h"

namespace tqv {

void MakeSkinButtons(std::span<std::unique_ptr<ImageButton>> buttons,
                     std::span<const ButtonPlace> places, QWidget& parent,
                     const std::function<void(int)>& onCommand) {
    // Made in reading order: a widget joins its window's tab order where it is made.
    std::vector<std::size_t> order(buttons.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The sort is stable, so buttons at the same position keep their table order. The pair
    // compares y first: (x 50, y 10) goes before (x 0, y 20).
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::pair(places[a].y, places[a].x) < std::pair(places[b].y, places[b].x);
    });
    for (std::size_t i : order) {
        // `i` is still the table index, so buttons[i] matches places[i] whatever the making order.
        buttons[i] = std::make_unique<ImageButton>(places[i].id, &parent);
        buttons[i]->setObjectName(QString::number(places[i].id));
        buttons[i]->setAccessibleName(ButtonAccessibleName(places[i].id));
        buttons[i]->SetSwitch(ButtonIsSwitch(places[i].id));
        buttons[i]->setFocusPolicy(Qt::TabFocus);
        buttons[i]->SetPosition(places[i].x, places[i].y);
        QObject::connect(buttons[i].get(), &ImageButton::command, &parent, onCommand);
    }
}

void LoadSkinTriple(ImageButton& button, const QString& skinFolder, int skin) {
    // The triple for skin 6 is entries 6, 7 and 8: normal, pressed and hover.
    button.LoadImages(SkinFilePath(skinFolder, skin), SkinFilePath(skinFolder, skin + 1),
                      SkinFilePath(skinFolder, skin + 2));
}

void LoadSkinTriples(std::span<const std::unique_ptr<ImageButton>> buttons,
                     std::span<const ButtonPlace> places, const QString& skinFolder) {
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // A negative skin marks a button with no pictures, and it gets no load.
        if (places[i].skin >= 0)
            LoadSkinTriple(*buttons[i], skinFolder, places[i].skin);
    }
}

}  // namespace tqv
