/*
 * Converts between bytes and hexadecimal text, with hexDigitValue deciding which characters the
 * decoder accepts.
 */
#include "platform/foundation/Hex.h"

namespace platform {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string hexString(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // The high half goes first: 0xAF gives "af".
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

std::optional<std::vector<uint8_t>> dataFromHex(std::string_view digits) {
    if (digits.size() % 2)
        return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(digits.size() / 2);
    for (size_t i = 0; i < digits.size(); i += 2) {
        int high = hexDigitValue(digits[i]);
        int low = hexDigitValue(digits[i + 1]);
        // Tested before the shift, because a -1 would otherwise be merged into the byte.
        if (high < 0 || low < 0)
            return std::nullopt;
        // For "4F", high is 4 and low is 15, so the byte is 4 * 16 + 15 = 79.
        out.push_back(uint8_t(high << 4 | low));
    }
    return out;
}

} // namespace platform
