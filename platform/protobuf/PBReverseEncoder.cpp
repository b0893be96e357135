#include "platform/protobuf/PBReverseEncoder.h"

#include "platform/protobuf/PBCodable.h"
#include "platform/protobuf/PBLayout.h"

#include <algorithm>
#include <bit>

namespace platform::protobuf {

// Only the fields set are visited, from the highest number down.
[[gnu::noinline]] void PBReverseEncoder::prependSetFields(const PBCodable& message,
                                                          const PBLayout& layout) {
    const std::span<const uint64_t> hasBits = layout.hasBits(message);
    // The nested messages are asked for together, so that their loads overlap.
    const uint64_t* messageBits = layout.messageBits();
    const PBLayout::BitAction* prefetchers = layout.bitPrefetchers();
    for (size_t w = 0; w < hasBits.size(); ++w, prefetchers += 64)
        for (uint64_t bits = hasBits[w] & messageBits[w]; bits; bits &= bits - 1)
            prefetchers[std::countr_zero(bits)](message);
    const PBLayout::BitWriter* writers = layout.bitWriters() + 64 * hasBits.size();
    for (size_t w = hasBits.size(); w-- > 0;) {
        writers -= 64;
        for (uint64_t bits = hasBits[w]; bits;) {
            const int top = 63 - std::countl_zero(bits);
            bits &= ~(uint64_t(1) << top);
            writers[top](message, *this);
        }
    }
}

void PBReverseEncoder::prependFields(const PBCodable& message) {
    const PBLayout& layout = message.layout();
    if (layout.keepsHasBits()) {
        prependSetFields(message, layout);
        return;
    }
    prependSlotFields(message, layout.slots());
}

void PBReverseEncoder::prependSlotFields(const PBCodable& message, std::span<const PBSlot> slots) {
    // Each kind's storage says whether it is present, a scalar's by its flag.
    for (auto slot = slots.rbegin(); slot != slots.rend(); ++slot) {
        PBVisitType(slot->type, [&](auto type) {
            constexpr PBFieldType Type = decltype(type)::value;
            if constexpr (PBHoldsMessages(Type)) {
                slot->ops->prepend(message, *this, slot->key);
            } else {
                using Codec = PBValueCodec<Type, PBStorageOf<Type>>;
                const auto& v = PBStorageAt<PBStorageOf<Type>>(message, slot->offset);
                if (Codec::present(v))
                    Codec::prepend(v, *this, slot->key);
            }
        });
    }
}

void PBReverseEncoder::prependNestedSlots(const PBCodable& message, const PBLayout& layout,
                                          uint32_t key) {
    const size_t after = size();
    prependSlotFields(message, layout.slots());
    prependVarint(size() - after);
    prependVarint(key);
}

void PBReverseEncoder::prependNestedSet(const PBCodable& message, const PBLayout& layout,
                                        uint32_t key) {
    const size_t after = size();
    prependSetFields(message, layout);
    prependVarint(size() - after);
    prependVarint(key);
}

// Grows at least twofold; what is written moves to the end of the new buffer.
void PBReverseEncoder::grow(size_t count) {
    const size_t used = size();
    const size_t capacity = std::max(2 * size_t(end_ - begin_), used + count);
    auto bigger = std::make_unique<char8_t[]>(capacity);
    char8_t* end = bigger.get() + capacity;
    std::copy(cursor_, end_, end - used);
    heap_ = std::move(bigger);
    begin_ = heap_.get();
    end_ = end;
    cursor_ = end - used;
}

} // namespace platform::protobuf
