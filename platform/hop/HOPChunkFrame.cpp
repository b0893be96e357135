#include "platform/hop/HOPChunkFrame.h"

#include "platform/hop/HOPConstants.h"
#include "platform/hop/HOPLinkFrame.h"

#include <array>
#include <cstring>
#include <optional>
#include <string_view>

namespace platform::hop {

// The property list of {K: "chunk", data: <bytes>, ident: <identifier>} as the binary writer
// lays it out: the dictionary, its keys in order, then its values; seven objects, so each
// reference takes one byte.
static constexpr size_t kPrefixBytes = 4;
// clang-format off
static constexpr std::array<uint8_t, 34> kHead{
    'b', 'p', 'l', 'i', 's', 't', '0', '0',
    0xD3, 1, 2, 3, 4, 5, 6,                  // object 0: the dictionary, keys 1-3, values 4-6
    0x51, 'K',                               // 1
    0x54, 'd', 'a', 't', 'a',                // 2
    0x55, 'i', 'd', 'e', 'n', 't',           // 3
    0x55, 'c', 'h', 'u', 'n', 'k',           // 4; 5 is the data, 6 the identifier
};
// clang-format on
static constexpr size_t kObjects = 7;
static constexpr std::array<size_t, 5> kFixedOffsets{8, 15, 17, 22, 28};
static constexpr size_t kTrailerBytes = 32;

static bool holdsShortLayout(const std::string& identifier) {
    if (identifier == "K" || identifier == "data" || identifier == "ident" || identifier == "chunk")
        return false;
    for (unsigned char c : identifier)
        if (c >= 0x80)
            return false;
    return true;
}

static size_t widthOf(uint64_t v) {
    return v < (1ull << 8) ? 1 : v < (1ull << 16) ? 2 : v < (1ull << 32) ? 4 : 8;
}

static uint8_t widthLog(size_t width) {
    return width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3;
}

static uint8_t* putBigEndian(uint8_t* at, uint64_t v, size_t width) {
    for (size_t i = 0; i < width; ++i)
        at[i] = uint8_t(v >> (8 * (width - 1 - i)));
    return at + width;
}

// An object's marker with its count: in the low nibble, or an integer object after it.
static size_t markerBytes(size_t count) {
    return count < 15 ? 1 : 2 + widthOf(count);
}

static uint8_t* putMarker(uint8_t* at, uint8_t kind, size_t count) {
    if (count < 15) {
        *at = uint8_t(kind | count);
        return at + 1;
    }
    *at++ = uint8_t(kind | 0x0F);
    const size_t width = widthOf(count);
    *at++ = uint8_t(0x10 | widthLog(width));
    return putBigEndian(at, count, width);
}

static size_t tailBytes(size_t identifierBytes) {
    return markerBytes(identifierBytes) + identifierBytes + kObjects * 8 + kTrailerBytes;
}

std::span<uint8_t> HOPChunkFrame::prepare(const std::string& identifier, size_t size) {
    identifier_ = identifier;
    generic_ = !holdsShortLayout(identifier);
    dataAt_ = generic_ ? 0 : kPrefixBytes + kHead.size() + markerBytes(size);
    // Room for the identifier, the offsets and the trailer after the data too.
    const size_t needed = dataAt_ + size + tailBytes(identifier.size());
    if (buffer_.size() < needed)
        buffer_.resize(needed);
    return {buffer_.data() + dataAt_, size};
}

std::span<const uint8_t> HOPChunkFrame::finishGeneric(size_t filled) {
    auto frame = encodeLinkFrame(
        HOPFrameKind::Chunk,
        Dictionary{{frame::kIdentifier, identifier_},
                   {frame::kData, Data(buffer_.begin(), buffer_.begin() + filled)}});
    if (!frame.ok())
        return {};
    encoded_ = std::move(*frame);
    return encoded_;
}

// After the data, at `tail` (`identifierAt` into the property list): the identifier, the
// offset table and the trailer. Answers the end.
static uint8_t* putTail(uint8_t* tail, size_t identifierAt, std::string_view identifier) {
    uint8_t* at = putMarker(tail, 0x50, identifier.size());
    std::memcpy(at, identifier.data(), identifier.size());
    at += identifier.size();
    const size_t table = identifierAt + size_t(at - tail);
    const size_t width = widthOf(table);
    for (size_t offset : kFixedOffsets)
        at = putBigEndian(at, offset, width);
    at = putBigEndian(at, kHead.size(), width); // the data
    at = putBigEndian(at, identifierAt, width);
    at = putBigEndian(at, 0, 6);
    *at++ = uint8_t(width);
    *at++ = 1;
    at = putBigEndian(at, kObjects, 8);
    at = putBigEndian(at, 0, 8);
    return putBigEndian(at, table, 8);
}

std::span<const uint8_t> HOPChunkFrame::finish(size_t filled) {
    if (generic_)
        return finishGeneric(filled);
    // A short read needs a shorter count in front of the data.
    const size_t dataAt = kPrefixBytes + kHead.size() + markerBytes(filled);
    if (dataAt != dataAt_)
        std::memmove(buffer_.data() + dataAt, buffer_.data() + dataAt_, filled);
    uint8_t* base = buffer_.data() + kPrefixBytes;
    std::memcpy(base, kHead.data(), kHead.size());
    putMarker(base + kHead.size(), 0x40, filled);
    const size_t identifierAt = dataAt - kPrefixBytes + filled;
    const size_t length = size_t(putTail(base + identifierAt, identifierAt, identifier_) - base);
    if (length > kHOPMaxFrameBytes)
        return {};
    putBigEndian(buffer_.data(), length, kPrefixBytes);
    return {buffer_.data(), kPrefixBytes + length};
}

// A count as the writer puts it: in the nibble below 15, else the narrowest integer after it.
static std::optional<size_t> readMarker(std::span<const uint8_t> p, size_t& at, uint8_t kind) {
    if (at >= p.size() || (p[at] & 0xF0) != kind)
        return std::nullopt;
    const size_t nibble = p[at++] & 0x0F;
    if (nibble < 15)
        return nibble;
    if (at >= p.size() || (p[at] & 0xF0) != 0x10 || (p[at] & 0x0F) > 3)
        return std::nullopt;
    const size_t width = size_t(1) << (p[at++] & 0x0F);
    if (p.size() - at < width)
        return std::nullopt;
    uint64_t count = 0;
    for (size_t i = 0; i < width; ++i)
        count = count << 8 | p[at++];
    if (count < 15 || widthOf(count) != width || count > p.size())
        return std::nullopt;
    return size_t(count);
}

std::optional<HOPChunkFrame::View> HOPChunkFrame::view(std::span<const uint8_t> payload) {
    if (payload.size() < kHead.size() ||
        std::memcmp(payload.data(), kHead.data(), kHead.size()) != 0)
        return std::nullopt;
    size_t at = kHead.size();
    auto size = readMarker(payload, at, 0x40);
    if (!size || payload.size() - at < *size)
        return std::nullopt;
    const size_t dataAt = at, identifierAt = at + *size;
    at = identifierAt;
    auto length = readMarker(payload, at, 0x50);
    if (!length || payload.size() - at < *length)
        return std::nullopt;
    const std::string identifier(reinterpret_cast<const char*>(payload.data() + at), *length);
    if (!holdsShortLayout(identifier))
        return std::nullopt;
    // Only the writer's own layout passes: the rest must be the very bytes it would put.
    std::vector<uint8_t> tail(tailBytes(*length));
    const size_t tailSize = size_t(putTail(tail.data(), identifierAt, identifier) - tail.data());
    if (identifierAt + tailSize != payload.size() ||
        std::memcmp(tail.data(), payload.data() + identifierAt, tailSize) != 0)
        return std::nullopt;
    return View{identifier, payload.subspan(dataAt, *size)};
}

} // namespace platform::hop
