/*
 * Turns bytes into the emulator's one-line reports: hex text is parsed and printed, serial frames
 * are checked field by field and described, and 65-byte HID reports given as hex are decoded into
 * named readings. DecodeFrame returns its verdict and line to the caller rather than printing.
 * DecodeHid prints through PrintLine itself, and RunHidDecoder feeds it reports from the command
 * line or from standard input. Every printed line is flushed at once, so a reader on a pipe sees
 * each report as soon as it is made.
 */
#include "tools/emulator_decoding.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>

namespace emulator {

void PrintLine(const std::string& line) {
    // fwrite writes the exact byte count, so the line goes out whole even if it holds a zero byte.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Lower-case, two digits per byte, high nibble first: 0xC5 becomes "c5", so the result is always
// twice size long.
std::string Hex(const std::uint8_t* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0x0F];
    }
    return out;
}

std::string Hex(const Bytes& bytes) {
    return Hex(bytes.data(), bytes.size());
}

// Reads two digits per byte; high holds the first digit of a pair, or -1 between bytes. Empty or
// all-separator text yields an empty vector, not nullopt.
std::optional<Bytes> ParseHex(std::string_view text) {
    Bytes out;
    int high = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == ':' || c == ',' || c == '\r' || c == '\n') {
            // A separator inside a pair, as in "c 5", is rejected rather than read as two bytes.
            if (high >= 0)
                return std::nullopt;
            continue;
        }
        // A "0x" or "0X" prefix is skipped only at the start of a byte, so "0xc5" gives c5 while
        // the first 0 in "00" is read as a digit.
        if (high < 0 && c == '0' && i + 1 < text.size() &&
            (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            ++i;
            continue;
        }
        int v;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            v = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        if (high < 0) {
            high = v;
        } else {
            // Example: digits c then 5 give 12 << 4 | 5 = 0xC5.
            out.push_back(static_cast<std::uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    // An odd digit count leaves a dangling half byte and fails.
    if (high >= 0)
        return std::nullopt;
    return out;
}

namespace {

// ---- serial frames ----------------------------------------------------------------------

struct KindInfo {
    const char* quantity;
    const char* unit;
    std::size_t slot;
};

// Maps the low nibble of the selector byte to what the value means and to slot, the offset of its
// big-endian two-byte value in the frame; kind 3 and anything above 6 are unknown.
std::optional<KindInfo> Kind(unsigned kind) {
    switch (kind) {
        case 0:
            return KindInfo{"clock", "MHz", 3};
        case 1:
            return KindInfo{"temperature", "C", 5};
        case 2:
            return KindInfo{"temperature", "F", 7};
        case 4:
            return KindInfo{"fan", "RPM", 10};
        case 5:
            return KindInfo{"power", "W", 12};
        case 6:
            return KindInfo{"load", "%", 14};
        default:
            return std::nullopt;
    }
}

// The value offsets of every kind; each covers slot and slot + 1, so bytes 3 to 8 and 10 to 15,
// leaving byte 9 for the state and 16 for the trailer.
constexpr std::array<std::size_t, 6> kSlots{3, 5, 7, 10, 12, 14};

}  // namespace

// b must hold kFrameSize bytes; the header at b[0] is not checked here but counts in the checksum.
Decoded DecodeFrame(const std::uint8_t* b) {
    const std::string raw = " raw=" + Hex(b, kFrameSize);
    if (b[16] != kTrailer)
        return {Verdict::Bad, "BAD reason=trailer" + raw};
    // The checksum byte is the low byte of the sum of bytes 0 to 16: a sum of 0x2C7 needs b[17] ==
    // 0xC7.
    unsigned sum = 0;
    for (std::size_t i = 0; i < 17; ++i)
        sum += b[i];
    if ((sum & 0xFF) != b[17])
        return {Verdict::Bad, "BAD reason=checksum" + raw};

    // True when every value slot other than except is zero; passing 0, which is no slot, demands
    // all of them zero.
    auto slotsZero = [&](std::size_t except) {
        for (std::size_t s : kSlots) {
            if (s != except && (b[s] != 0 || b[s + 1] != 0))
                return false;
        }
        return true;
    };
    const std::uint8_t command = b[1];
    const std::uint8_t state = b[9];
    // Off, handshake and animation carry no value: off needs state 0x01, the other two 0x02, and
    // selector and every slot must be zero.
    if (command == 0x00 || command == 0x01 || command == 0x03) {
        const std::uint8_t expectedState = command == 0x00 ? 0x01 : 0x02;
        // An off frame carrying the show state is reported as a bad command rather than a bad
        // layout.
        if (command == 0x00 && state == 0x02)
            return {Verdict::Bad, "BAD reason=command" + raw};
        if (state != expectedState || b[2] != 0 || !slotsZero(0)) {
            return {Verdict::Bad, "BAD reason=layout" + raw};
        }
        if (command == 0x00)
            return {Verdict::Ok, "FRAME cmd=off" + raw};
        if (command == 0x03)
            return {Verdict::Ok, "FRAME cmd=animation" + raw};
        // The handshake line has no raw part; FrameReader appends the answer and the raw bytes
        // itself.
        return {Verdict::Handshake, "FRAME cmd=handshake"};
    }
    // A show command has low nibble 2 and orientation 0 to 3 in the high nibble; for example 0x32
    // is orientation 3.
    if ((command & 0x0F) != 0x02 || (command >> 4) > 3) {
        return {Verdict::Bad, "BAD reason=command" + raw};
    }
    const unsigned orientation = command >> 4;
    const unsigned selector = b[2];
    const auto kind = Kind(selector & 0x0F);
    // The selector's high nibble picks the device (0 cpu, 1 gpu) and may be no more; the kind must
    // be known and only its own slot may be non-zero.
    if (state != 0x02 || (selector >> 4) > 1 || !kind || !slotsZero(kind->slot)) {
        return {Verdict::Bad, "BAD reason=layout" + raw};
    }
    const unsigned bits = static_cast<unsigned>(b[kind->slot]) << 8 | b[kind->slot + 1];
    // Temperatures are signed 16-bit, so 0xFFD8 reads -40; other kinds stay unsigned, so 0x0E10
    // reads 3600.
    const long value = std::string_view(kind->quantity) == "temperature"
                           ? static_cast<long>(static_cast<std::int16_t>(bits))
                           : static_cast<long>(bits);
    std::string line = "FRAME cmd=show device=";
    line += (selector & 0x10) ? "gpu" : "cpu";
    line += " kind=" + std::to_string(selector & 0x0F);
    line += std::string(" quantity=") + kind->quantity;
    line += " value=" + std::to_string(value);
    line += std::string(" unit=") + kind->unit;
    line += " orientation=" + std::to_string(orientation);
    return {Verdict::Ok, line + raw};
}

bool DecodeHid(std::string_view text) {
    const auto bytes = ParseHex(text);
    if (!bytes) {
        PrintLine("BAD reason=hid-hex");
        return false;
    }
    const Bytes& b = *bytes;
    if (b.size() != kHidSize) {
        PrintLine("BAD reason=hid-length size=" + std::to_string(b.size()));
        return false;
    }
    if (b[0] != 0x00 || b[1] != 0x40) {
        PrintLine("BAD reason=hid-header raw=" + Hex(b.data(), 2));
        return false;
    }
    // Only bytes 2 to 17 carry readings; every byte from 18 to the end must be zero.
    for (std::size_t i = 18; i < kHidSize; ++i) {
        if (b[i] != 0) {
            PrintLine("BAD reason=hid-padding offset=" + std::to_string(i));
            return false;
        }
    }
    // u16 reads big-endian pairs, s8 signed bytes for temperatures and u8 plain bytes for loads.
    auto u16 = [&](std::size_t i) {
        return std::to_string(static_cast<unsigned>(b[i]) << 8 | b[i + 1]);
    };
    auto s8 = [&](std::size_t i) {
        return std::to_string(static_cast<int>(static_cast<std::int8_t>(b[i])));
    };
    auto u8 = [&](std::size_t i) { return std::to_string(static_cast<unsigned>(b[i])); };
    PrintLine("HID cpu_temp=" + s8(2) + " cpu_load=" + u8(3) + " cpu_clock=" + u16(4) +
              " cpu_fan=" + u16(6) + " cpu_power=" + u16(8) + " gpu_temp=" + s8(10) + " gpu_load=" +
              u8(11) + " gpu_clock=" + u16(12) + " gpu_fan=" + u16(14) + " gpu_power=" + u16(16));
    return true;
}

int RunHidDecoder(const Options& options) {
    bool allGood = true;
    if (!options.hidReports.empty()) {
        for (const auto& report : options.hidReports)
            allGood = DecodeHid(report) && allGood;
    } else {
        std::string line;
        while (std::getline(std::cin, line)) {
            // Blank lines are skipped, not reported as bad reports.
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            allGood = DecodeHid(line) && allGood;
        }
    }
    return allGood ? 0 : 1;
}

}  // namespace emulator
