#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <span>
#include <vector>

namespace platform::simkernel {

// The structure input of methods 18, 42 and 65: a little-endian count, then each buffer as a
// length word, its bytes and zero padding to a multiple of 4.
class PackedBufferList {
public:
    // None when the list is malformed (lengths past the end, trailing bytes).
    static std::optional<std::vector<Data>> decode(std::span<const uint8_t> bytes);
    // The encoding of buffers (for tests of the reader).
    static Data encode(const std::vector<Data>& buffers);
};

} // namespace platform::simkernel
