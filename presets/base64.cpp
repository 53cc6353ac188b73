#include "presets/base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The six bits a character stands for, or -1 outside the alphabet.
int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string Base64Encode(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (n > 1) group |= uint32_t(bytes[i + 1]) << 8;
        if (n > 2) group |= uint32_t(bytes[i + 2]);
        for (size_t k = 0; k < 4; ++k)
            out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

size_t Base64Decode(std::string_view text, std::span<uint8_t> out) {
    size_t written = 0;
    uint32_t bits = 0;
    int held = 0;  // bits waiting in `bits`
    for (const char c : text) {
        if (written == out.size()) break;
        const int sextet = SextetOf(c);
        if (sextet < 0) continue;
        bits = (bits << 6) | uint32_t(sextet);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out[written++] = uint8_t(bits >> held);
            bits &= (1u << held) - 1;
        }
    }
    return written;
}
