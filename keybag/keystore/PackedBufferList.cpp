#include "keybag/keystore/PackedBufferList.h"

#include <cstdint>
#include <cstring>

namespace lockvaultd {

static size_t padded(size_t length) {
    return (length + 3) & ~size_t(3);
}

static void putWord(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

bool jpk_pack_buffers(std::initializer_list<JPKBuffer> buffers, WipedBuffer* list) {
    size_t total = 4;
    uint32_t count = 0;
    for (const auto& b : buffers) {
        if (!b.bytes)
            continue;
        if (b.length > UINT32_MAX)
            return false;
        total += 4 + padded(b.length);
        ++count;
    }
    WipedBuffer out(total);
    if (out.size() != total)
        return false;
    uint8_t* p = out.data();
    putWord(p, count);
    p += 4;
    for (const auto& b : buffers) {
        if (!b.bytes)
            continue;
        putWord(p, uint32_t(b.length));
        if (b.length)
            std::memcpy(p + 4, b.bytes, b.length);
        p += 4 + padded(b.length); // the padding is already zero
    }
    *list = std::move(out);
    return true;
}

} // namespace lockvaultd
