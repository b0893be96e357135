#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/protobuf/PBDataWriter.h"

namespace platform::protobuf {

class PBCodable;
class PBLayout;
struct PBSlot;

// Writes a message's encoding from its last byte toward its first: fields in reverse table
// order, each value before its key. A nested message is written before its length, so the
// length is known when it is needed and no size pass runs first.
class PBReverseEncoder {
public:
    PBReverseEncoder() = default;
    PBReverseEncoder(const PBReverseEncoder&) = delete;
    PBReverseEncoder& operator=(const PBReverseEncoder&) = delete;

    // The bytes written so far, in wire order.
    std::span<const uint8_t> bytes() const {
        return {reinterpret_cast<const uint8_t*>(cursor_), size()};
    }
    size_t size() const { return size_t(end_ - cursor_); }

    // The message's present fields, in front of what is already written.
    void prependFields(const PBCodable& message);
    // A nested message of a class with has-bits, whose layout is given: its key, its length,
    // then its fields.
    void prependNestedSet(const PBCodable& message, const PBLayout& layout, uint32_t key);
    // The same for a message of a class without has-bits, whose layout is given.
    void prependNestedSlots(const PBCodable& message, const PBLayout& layout, uint32_t key);

    void prependVarint(uint64_t value) {
        if (value < 0x80) {
            *room(1) = char8_t(value);
            return;
        }
        // Two bytes, as most lengths over 127 are, without the loop's count.
        if (value < 0x4000) {
            char8_t* p = room(2);
            p[0] = char8_t(value | 0x80);
            p[1] = char8_t(value >> 7);
            return;
        }
        const size_t n = PBVarintSize(value);
        char8_t* p = room(n);
        for (size_t i = 0; i + 1 < n; ++i, value >>= 7)
            p[i] = char8_t(value | 0x80);
        p[n - 1] = char8_t(value);
    }
    void prependFixed32(uint32_t value) {
        char8_t* p = room(4);
        for (int i = 0; i < 4; ++i)
            p[i] = char8_t(value >> (8 * i));
    }
    void prependFixed64(uint64_t value) {
        char8_t* p = room(8);
        for (int i = 0; i < 8; ++i)
            p[i] = char8_t(value >> (8 * i));
    }
    void prependLengthDelimited(const void* bytes, size_t count) {
        copyBytes(room(count), static_cast<const uint8_t*>(bytes), count);
        prependVarint(count);
    }
    // Each string under its key, from the last: short ones (the most) without a varint loop,
    // the cursor kept in a register across the copies.
    void prependStrings(const std::vector<std::string>& strings, uint32_t key) {
        for (auto s = strings.rbegin(); s != strings.rend(); ++s) {
            const size_t count = s->size();
            if (count >= 0x80 || key >= 0x80 || size_t(cursor_ - begin_) < count + 2) {
                prependLengthDelimited(s->data(), count);
                prependVarint(key);
                continue;
            }
            char8_t* p = cursor_ - count;
            copyBytes(p, reinterpret_cast<const uint8_t*>(s->data()), count);
            p[-1] = char8_t(count);
            p[-2] = char8_t(key);
            cursor_ = p - 2;
        }
    }

private:
    // Most messages fit here, so encoding one allocates nothing but its result.
    static constexpr size_t kInlineBytes = 4096;

    char8_t* room(size_t count) {
        if (size_t(cursor_ - begin_) < count)
            grow(count);
        cursor_ -= count;
        return cursor_;
    }
    void grow(size_t count);
    // Most values are a few dozen bytes: copied here as two overlapping halves, they cost
    // less than the call to the library's copy.
    static void copyBytes(char8_t* to, const uint8_t* from, size_t count) {
        if (count > 32) {
            std::memcpy(to, from, count);
        } else if (count >= 16) {
            std::memcpy(to, from, 16);
            std::memcpy(to + count - 16, from + count - 16, 16);
        } else if (count >= 8) {
            std::memcpy(to, from, 8);
            std::memcpy(to + count - 8, from + count - 8, 8);
        } else if (count >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + count - 4, from + count - 4, 4);
        } else if (count) {
            to[0] = char8_t(from[0]);
            to[count / 2] = char8_t(from[count / 2]);
            to[count - 1] = char8_t(from[count - 1]);
        }
    }
    void prependSetFields(const PBCodable& message, const PBLayout& layout);
    void prependSlotFields(const PBCodable& message, std::span<const PBSlot> slots);

    // The bytes are char8_t, not uint8_t: a store of one cannot alias the pointers below, so
    // they stay in registers from one byte to the next instead of being read back each time.
    char8_t inline_[kInlineBytes];
    std::unique_ptr<char8_t[]> heap_;
    char8_t* begin_ = inline_;
    char8_t* end_ = inline_ + kInlineBytes;
    char8_t* cursor_ = end_;
};

} // namespace platform::protobuf
