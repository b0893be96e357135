#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#include "platform/protobuf/PBField.h"

namespace platform::protobuf {

template <class S> const S& PBStorageAt(const PBCodable& message, uint32_t offset) {
    return *std::launder(
        reinterpret_cast<const S*>(reinterpret_cast<const char*>(&message) + offset));
}
template <class S> S& PBStorageAt(PBCodable& message, uint32_t offset) {
    return *std::launder(reinterpret_cast<S*>(reinterpret_cast<char*>(&message) + offset));
}

// A field table row with where its value lives in the message, so that the codec reaches
// every kind but the message kinds directly instead of through the row's operations.
struct PBSlot {
    uint32_t offset;    // of the storage, from the message's PBCodable base
    uint32_t hasOffset; // of a scalar's has-flag, likewise; else kNoHasFlag, as with has-bits
    uint32_t number;
    uint32_t key; // the field number and its declared type's wire type, as one varint value
    uint8_t keySize;
    PBFieldType type;
    const PBFieldOps* ops;

    static constexpr uint32_t kNoHasFlag = UINT32_MAX;
};

// A message class's field table laid out over its storage: built once per class.
class PBLayout {
public:
    // The rows, with their storage located in the probe, a message of the table's class;
    // hasBits are the probe's has-bit words when its class keeps presence in them.
    PBLayout(std::span<const PBField> fields, const PBCodable& probe,
             std::span<const uint64_t> hasBits = {});

    std::span<const PBField> fields() const { return fields_; }
    std::span<const PBSlot> slots() const { return slots_; }

    // The has-bit words of a message of the class, empty when its class has none.
    std::span<const uint64_t> hasBits(const PBCodable& message) const {
        if (!hasBitWords_)
            return {};
        return {&PBStorageAt<uint64_t>(message, hasBitsOffset_), hasBitWords_};
    }
    std::span<uint64_t> hasBits(PBCodable& message) const {
        if (!hasBitWords_)
            return {};
        return {&PBStorageAt<uint64_t>(message, hasBitsOffset_), hasBitWords_};
    }

    // The slot of a field number that has a row, whose bit is set.
    const PBSlot& slotOfBit(uint32_t number) const { return slots_[byNumber_[number] - 1]; }
    bool keepsHasBits() const { return hasBitWords_ != 0; }
    // With has-bits, by field number: each field's writer and, for the message kinds (whose
    // numbers are the bits of messageBits), what asks for the messages it holds.
    using BitWriter = void (*)(const PBCodable& message, PBReverseEncoder& encoder);
    using BitAction = void (*)(const PBCodable& message);
    const BitWriter* bitWriters() const { return bitWriters_.data(); }
    const BitAction* bitPrefetchers() const { return bitPrefetchers_.data(); }
    const uint64_t* messageBits() const { return messageBits_.data(); }
    // The slot of a field number, or null for a number the table does not declare.
    const PBSlot* find(uint64_t number) const {
        if (number < byNumber_.size()) {
            const uint16_t index = byNumber_[size_t(number)];
            return index ? &slots_[index - 1] : nullptr;
        }
        return findBeyondIndex(number);
    }

private:
    // Field numbers below this are found in one step.
    static constexpr uint64_t kIndexedNumbers = 1024;

    const PBSlot* findBeyondIndex(uint64_t number) const;
    void checkHasBits() const;

    std::span<const PBField> fields_;
    uint32_t hasBitsOffset_ = 0;
    uint32_t hasBitWords_ = 0;
    std::vector<PBSlot> slots_;
    std::vector<uint16_t> byNumber_; // the slot's index + 1 of each number, 0 for none
    std::vector<BitWriter> bitWriters_;
    std::vector<BitAction> bitPrefetchers_;
    std::vector<uint64_t> messageBits_;
};

// True when the slot is a scalar whose has-flag is clear: absent without a look at its kind.
inline bool PBAbsentScalar(const PBCodable& message, const PBSlot& slot) {
    return slot.hasOffset != PBSlot::kNoHasFlag && !PBStorageAt<bool>(message, slot.hasOffset);
}

// Calls visit with std::integral_constant<PBFieldType, type>, so that one generic body serves
// every declared type with its storage known.
template <class Visit> decltype(auto) PBVisitType(PBFieldType type, Visit&& visit) {
    using T = PBFieldType;
    switch (type) {
    case T::Bool: return visit(std::integral_constant<T, T::Bool>{});
    case T::Uint32: return visit(std::integral_constant<T, T::Uint32>{});
    case T::Int32: return visit(std::integral_constant<T, T::Int32>{});
    case T::Uint64: return visit(std::integral_constant<T, T::Uint64>{});
    case T::Double: return visit(std::integral_constant<T, T::Double>{});
    case T::Fixed32: return visit(std::integral_constant<T, T::Fixed32>{});
    case T::Int64: return visit(std::integral_constant<T, T::Int64>{});
    case T::Float: return visit(std::integral_constant<T, T::Float>{});
    case T::String: return visit(std::integral_constant<T, T::String>{});
    case T::Bytes: return visit(std::integral_constant<T, T::Bytes>{});
    case T::Message: return visit(std::integral_constant<T, T::Message>{});
    case T::RepeatedString: return visit(std::integral_constant<T, T::RepeatedString>{});
    case T::RepeatedMessage: break;
    }
    return visit(std::integral_constant<T, T::RepeatedMessage>{});
}

} // namespace platform::protobuf
