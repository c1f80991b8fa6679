// Texts from the sensor library and the system, cut to the program's buffer sizes.
#pragma once

#include <cstddef>
#include <string>

namespace tqv {

// Names and memory texts are copied through 512-byte buffers, system facts through buffers of
// 256 characters; longer texts are cut there, never in the middle of a UTF-8 sequence.
inline constexpr std::size_t kTextBufferBytes = 512;
inline constexpr std::size_t kSystemTextCharacters = 255;

// `text` cut to at most `maxBytes` bytes, dropping a multi-byte sequence the cut would split.
std::string CutToBytes(const char* text, std::size_t maxBytes);

// `text` cut to at most `maxCharacters` UTF-8 characters.
std::string CutToCharacters(const std::string& text, std::size_t maxCharacters);

}  // namespace tqv
