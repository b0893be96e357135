/*
 * Converts between a list of byte buffers and one flat block; decoding moves a span forward, so
 * what remains of it is the unread input that the next length is checked against.
 */
#include "platform/simkernel/server/PackedBufferList.h"

namespace platform::simkernel {

static bool readWord(std::span<const uint8_t>& in, uint32_t* word) {
    if (in.size() < 4)
        return false;
    *word = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
    in = in.subspan(4);
    return true;
}

static void appendWord(Data& out, uint32_t word) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(word >> (8 * i)));
}

std::optional<std::vector<Data>> PackedBufferList::decode(std::span<const uint8_t> bytes) {
    uint32_t count = 0;
    if (!readWord(bytes, &count))
        return std::nullopt;
    std::vector<Data> buffers;
    // No space is reserved from count, so a huge value fails at the first missing length word
    // instead of allocating.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        if (!readWord(bytes, &length) || length > bytes.size())
            return std::nullopt;
        buffers.emplace_back(bytes.begin(), bytes.begin() + length);
        // A length of 5 advances by 8. The min accepts a last buffer whose padding is cut short,
        // where subspan would otherwise run past the end.
        size_t padded = (size_t(length) + 3) & ~size_t(3);
        bytes = bytes.subspan(std::min(padded, bytes.size()));
    }
    if (!bytes.empty())
        return std::nullopt;
    return buffers;
}

Data PackedBufferList::encode(const std::vector<Data>& buffers) {
    Data out;
    appendWord(out, uint32_t(buffers.size()));
    for (const Data& buffer : buffers) {
        appendWord(out, uint32_t(buffer.size()));
        out.insert(out.end(), buffer.begin(), buffer.end());
        out.resize((out.size() + 3) & ~size_t(3), 0);
    }
    return out;
}

} // namespace platform::simkernel
