/*
 * Validates text in one forward pass: ASCII bytes are skipped singly, and longer sequences are
 * sized by their lead byte, decoded and range-checked.
 */
#include "platform/foundation/Utf8.h"

#include <cstddef>
#include <cstdint>

namespace platform {

// The length of the sequence a lead byte starts; 0 for a byte that cannot lead one.
static size_t sequenceLength(uint8_t lead) {
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, so the later overlong test needs no
    // two-byte case.
    if (lead < 0xC2 || lead > 0xF4)
        return 0;
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
}

bool isValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const size_t length = sequenceLength(p[i]);
        // Checked before the continuation bytes are read, which keeps p[i + k] in bounds.
        if (length == 0 || length > n - i)
            return false;
        // The mask keeps the lead's payload bits: E2 82 AC starts as 0x2, then becomes 0x82 and
        // 0x20AC.
        uint32_t codePoint = p[i] & (0x3F >> (length - 1));
        for (size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            codePoint = codePoint << 6 | (p[i + k] & 0x3F);
        }
        const bool overlong =
            (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
        if (overlong || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint < 0xE000))
            return false;
        i += length;
    }
    return true;
}

} // namespace platform
