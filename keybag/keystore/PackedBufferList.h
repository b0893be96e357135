#pragma once

#include "keybag/keystore/WipedBuffer.h"

#include <cstddef>
#include <initializer_list>

namespace lockvaultd {

// One buffer of a packed list; a null `bytes` is left out of the list and not counted.
struct JPKBuffer {
    const void* bytes = nullptr;
    size_t length = 0;
};

// The key store's packed buffer list, little-endian: the number of buffers, then each
// buffer's length and bytes, padded with zeros to a multiple of 4. False when the list could
// not be allocated.
bool jpk_pack_buffers(std::initializer_list<JPKBuffer> buffers, WipedBuffer* list);

} // namespace lockvaultd
