// The image buttons of the main window, its pages and its popup, made and skinned one way: each
// named by its id and, for screen readers, by what it does; taking the focus by Tab alone, in
// reading order (top to bottom, then left to right); sending its command to its owner; and
// showing a triple of the skin table (normal, pressed, hover).
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>

#include "controls/image_button.h"
#include "controls/skin_layout.h"

namespace tqv {

// One button: its id (the command it sends), the first entry of its triple in the skin table
// (-1: no pictures) and its position in its parent.
struct ButtonPlace {
    int id;
    int skin;
    int x;
    int y;
};

// The button at `place` of the layout, showing the triple that starts at entry `skin` (-1: none).
constexpr ButtonPlace Placed(layout::Place place, int skin) {
    return {place.id, skin, place.x, place.y};
}

// Makes one button per place under `parent`, in order: named by its id and its accessible name,
// taking the focus by Tab alone, at its position (taken by LoadImages), its command going to
// `onCommand`. The buttons' tab order is their reading order: by the y, then the x of their
// places (hidden buttons are passed over by Tab).
void MakeSkinButtons(std::span<std::unique_ptr<ImageButton>> buttons,
                     std::span<const ButtonPlace> places, QWidget& parent,
                     const std::function<void(int)>& onCommand);

// Loads the triple that starts at entry `skin` of the table from `skinFolder`.
void LoadSkinTriple(ImageButton& button, const QString& skinFolder, int skin);

// Loads its triple into every button whose place has pictures, in order.
void LoadSkinTriples(std::span<const std::unique_ptr<ImageButton>> buttons,
                     std::span<const ButtonPlace> places, const QString& skinFolder);

// The control made for the place with id `id` (places and controls in the same order); null for
// another id.
template <typename Place, typename Control, std::size_t N>
Control* ControlWithId(const Place (&places)[N],
                       const std::array<std::unique_ptr<Control>, N>& controls, int id) {
    for (std::size_t i = 0; i < N; ++i) {
        if (places[i].id == id)
            return controls[i].get();
    }
    return nullptr;
}

}  // namespace tqv
