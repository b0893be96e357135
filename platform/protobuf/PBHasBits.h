#pragma once

#include "platform/protobuf/PBCodable.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::protobuf {

template <PBFieldType Type, auto Member> struct PBFieldImpl;

// The base of a message that keeps its fields' presence in bit words instead of a flag beside
// each scalar: class Foo : public PBMessage<Foo, PBHasBits<1>>, with its fields declared by the
// PB_BIT_ macros of PBAccessors.h. Field number n is bit n % 64 of word n / 64, so the numbers
// must stay below 64 * Words. Encoding then visits the set bits alone: a wide message with few
// fields set is written without a look at the storage of the fields it does not carry.
template <size_t Words, class Base = PBCodable> class PBHasBits : public Base {
public:
    static constexpr size_t kHasBitWords = Words;

    std::span<const uint64_t, Words> hasBitWords() const { return std::span(hasBits_); }

protected:
    bool hasBit(uint32_t number) const { return hasBits_[number / 64] >> (number % 64) & 1; }
    void setHasBit(uint32_t number, bool has) {
        const uint64_t bit = uint64_t(1) << (number % 64);
        hasBits_[number / 64] = has ? hasBits_[number / 64] | bit : hasBits_[number / 64] & ~bit;
    }

private:
    template <PBFieldType Type, auto Member> friend struct PBFieldImpl;

    uint64_t hasBits_[Words] = {};
};

} // namespace platform::protobuf
