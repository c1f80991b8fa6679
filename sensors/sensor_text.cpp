#include "sensors/sensor_text.h"

#include <cstring>

namespace tqv {
namespace {

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

}  // namespace

std::string CutToBytes(const char* text, std::size_t maxBytes) {
    std::size_t length = strnlen(text, maxBytes + 1);
    if (length <= maxBytes)
        return std::string(text, length);
    length = maxBytes;
    // Back up to the lead byte of the sequence that straddles the cut, then keep it only when
    // it ends exactly at the cut.
    std::size_t lead = length;
    while (lead > 0 && IsContinuation(static_cast<unsigned char>(text[lead - 1])))
        --lead;
    if (lead > 0) {
        unsigned char c = static_cast<unsigned char>(text[lead - 1]);
        std::size_t need = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
        if (length - (lead - 1) < need)
            length = lead - 1;
    }
    return std::string(text, length);
}

std::string CutToCharacters(const std::string& text, std::size_t maxCharacters) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsContinuation(static_cast<unsigned char>(text[i])))
            continue;
        if (characters == maxCharacters)
            return text.substr(0, i);
        ++characters;
    }
    return text;
}

}  // namespace tqv
