#include "platform/protobuf/PBLayout.h"

#include "platform/protobuf/PBCodable.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace platform::protobuf {

// Where a scalar's has-flag sits inside its storage.
static uint32_t hasFlagOffset(PBFieldType type) {
    return PBVisitType(type, [](auto t) -> uint32_t {
        constexpr PBFieldType Type = decltype(t)::value;
        if constexpr (PBIsScalar(Type))
            return uint32_t(offsetof(PBStorageOf<Type>, has));
        else
            return PBSlot::kNoHasFlag;
    });
}

PBLayout::PBLayout(std::span<const PBField> fields, const PBCodable& probe,
                   std::span<const uint64_t> hasBits)
    : fields_(fields) {
    slots_.reserve(fields.size());
    const auto* base = reinterpret_cast<const char*>(&probe);
    if (!hasBits.empty()) {
        hasBitsOffset_ = uint32_t(reinterpret_cast<const char*>(hasBits.data()) - base);
        hasBitWords_ = uint32_t(hasBits.size());
    }
    for (const PBField& f : fields) {
        const auto offset = uint32_t(static_cast<const char*>(f.ops->storage(probe)) - base);
        const uint32_t flag = hasBitWords_ ? PBSlot::kNoHasFlag : hasFlagOffset(f.type);
        const uint32_t key = f.number << 3 | PBWireTypeOf(f.type);
        slots_.push_back(PBSlot{offset, flag == PBSlot::kNoHasFlag ? flag : offset + flag,
                                f.number, key, uint8_t(PBVarintSize(key)), f.type, f.ops});
    }
    const uint64_t indexed = fields.empty() ? 0 : std::min<uint64_t>(fields.back().number + 1, kIndexedNumbers);
    byNumber_.assign(size_t(indexed), 0);
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].number < indexed && !byNumber_[slots_[i].number])
            byNumber_[slots_[i].number] = uint16_t(i + 1);
    checkHasBits();
    if (!hasBitWords_)
        return;
    bitWriters_.resize(size_t(hasBitWords_) * 64);
    bitPrefetchers_.resize(size_t(hasBitWords_) * 64);
    messageBits_.resize(hasBitWords_);
    for (const PBField& f : fields) {
        bitWriters_[f.number] = f.ops->prependSet;
        if (!PBHoldsMessages(f.type))
            continue;
        bitPrefetchers_[f.number] = f.ops->prefetch;
        messageBits_[f.number / 64] |= uint64_t(1) << (f.number % 64);
    }
}

// A class keeps presence in has-bits for all of its fields or for none, and each field's bit
// is its number, which the encoder finds its row by.
void PBLayout::checkHasBits() const {
    for (const PBField& f : fields_) {
        const bool fits = hasBitWords_ ? f.ops->hasBit == int64_t(f.number) &&
                                             f.number < 64 * uint64_t(hasBitWords_) &&
                                             f.number < byNumber_.size()
                                       : f.ops->hasBit < 0;
        if (!fits) {
            std::fprintf(stderr, "protobuf: field %u (%s) does not match its class's has-bits\n",
                         f.number, f.name);
            std::abort();
        }
    }
}

const PBSlot* PBLayout::findBeyondIndex(uint64_t number) const {
    const auto it = std::lower_bound(slots_.begin(), slots_.end(), number,
                                     [](const PBSlot& s, uint64_t n) { return s.number < n; });
    return it != slots_.end() && it->number == number ? &*it : nullptr;
}

} // namespace platform::protobuf
