#include "platform/protobuf/PBReverseEncoder.h"

#include <algorithm>

#include "platform/protobuf/PBCodable.h"
#include "platform/protobuf/PBLayout.h"

namespace platform::protobuf {

void PBReverseEncoder::prependFields(const PBCodable& message) {
    const std::span<const PBSlot> slots = message.layout().slots();
    for (auto slot = slots.rbegin(); slot != slots.rend(); ++slot) {
        if (PBAbsentScalar(message, *slot))
            continue;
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

void PBReverseEncoder::prependNested(const PBCodable& message, uint32_t key) {
    const size_t after = size();
    prependFields(message);
    prependVarint(size() - after);
    prependVarint(key);
}

// Grows at least twofold; what is written moves to the end of the new buffer.
void PBReverseEncoder::grow(size_t count) {
    const size_t used = size();
    const size_t capacity = std::max(2 * size_t(end_ - begin_), used + count);
    auto bigger = std::make_unique<uint8_t[]>(capacity);
    uint8_t* end = bigger.get() + capacity;
    std::copy(cursor_, end_, end - used);
    heap_ = std::move(bigger);
    begin_ = heap_.get();
    end_ = end;
    cursor_ = end - used;
}

} // namespace platform::protobuf
