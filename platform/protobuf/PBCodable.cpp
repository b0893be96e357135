/*
 * Decodes, sizes, copies, merges and compares messages by walking tables instead of per-class
 * code. Reading and sizing go through the layout's slots; copying, merging, equality, hash,
 * clearing and the dictionary form go through the rows of fields(). Where the layout gives a
 * message has-bit words, reading sets a bit per field met and sizing visits the set bits;
 * otherwise the stored values themselves tell what is present. Writing fills a local encoder first
 * and hands over its finished bytes.
 */
#include "platform/protobuf/PBCodable.h"

#include "platform/protobuf/PBLayout.h"
#include "platform/protobuf/PBReverseEncoder.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <type_traits>
#include <typeinfo>

namespace platform::protobuf {

// Every kind but the message kinds is read straight into its storage.
template <bool HasBits>
static bool readSlot(PBCodable& message, const PBSlot& slot, PBDataReader& reader,
                     uint64_t key) {
    // The visitor passes the type as a compile-time constant, so each kind gets its own branch
    // with its own storage type. S must match how the message was laid out, since the value is
    // addressed by offset alone.
    return PBVisitType(slot.type, [&](auto type) {
        constexpr PBFieldType Type = decltype(type)::value;
        if constexpr (PBHoldsMessages(Type)) {
            return slot.ops->read(message, reader, key);
        } else {
            using S = std::conditional_t<HasBits, PBBitStorageOf<Type>, PBStorageOf<Type>>;
            return PBValueCodec<Type, S>::read(PBStorageAt<S>(message, slot.offset), reader,
                                               key);
        }
    });
}

template <bool HasBits>
static bool readFieldsKeepingPartial(PBCodable& message, const PBLayout& layout,
                                     PBDataReader& reader) {
    // A view of the message's own words: setting a bit through it changes the message.
    const std::span<uint64_t> hasBits = layout.hasBits(message);
    while (reader.hasMoreData()) {
        // A key that still continues after ten bytes reads 0: field 0, wire type 0.
        const uint64_t key = reader.readVarint();
        if (reader.hasError())
            break;
        // The low three bits are the wire type, the rest the field number: key 18 is wire type 2,
        // field 2. The wire type isn't compared with the slot here; the whole key goes on to the
        // slot's reader.
        const uint8_t wireType = uint8_t(key & 7);
        // An end-group key ends the message; the read succeeds unless an error was flagged.
        if (wireType == PBWireTypeEndGroup)
            break;
        const PBSlot* slot = layout.find(key >> 3);
        // Unknown fields are skipped and dropped.
        if (!slot) {
            // Tested by its result and not by the error flag, because an unusable wire type or an
            // unmatched group fails without setting the flag.
            if (!PBReaderSkipValueWithTag(reader, key >> 3, wireType))
                return false;
            continue;
        }
        // Set before the value is read, so a value cut short still counts as present.
        if constexpr (HasBits)
            hasBits[slot->number / 64] |= uint64_t(1) << (slot->number % 64);
        if (!readSlot<HasBits>(message, *slot, reader, key))
            return false;
    }
    // Leaving the loop isn't proof of success: a key cut short also ends it, with the flag set. An
    // empty window reads as a message with no fields.
    return !reader.hasError();
}

bool PBReadFields(PBCodable& message, const PBLayout& layout, PBDataReader& reader,
                  PBReadFailure failure) {
    // The has-bit choice is made once per message, so the field loop carries no test for it.
    const bool read = layout.hasBits(message).empty()
                          ? readFieldsKeepingPartial<false>(message, layout, reader)
                          : readFieldsKeepingPartial<true>(message, layout, reader);
    if (read)
        return true;
    // Clearing also drops fields the message held before this read. Without it, the fields stored
    // before the failure stay.
    if (failure == PBReadFailure::ClearMessage)
        message.clear();
    return false;
}

bool PBCodable::readFrom(PBDataReader& reader) {
    return PBReadFields(*this, layout(), reader, readFailure());
}

void PBCodable::writeTo(PBDataWriter& writer) const {
    // The message is complete in the encoder before the writer is touched, and goes out in a
    // single call.
    PBReverseEncoder encoder;
    encoder.prependFields(*this);
    writer.writeBytes(encoder.bytes());
}

template <bool HasBits> static size_t slotSize(const PBCodable& message, const PBSlot& slot) {
    return PBVisitType(slot.type, [&](auto type) -> size_t {
        constexpr PBFieldType Type = decltype(type)::value;
        if constexpr (PBHoldsMessages(Type)) {
            return slot.ops->size(message, slot.keySize);
        } else {
            using S = std::conditional_t<HasBits, PBBitStorageOf<Type>, PBStorageOf<Type>>;
            using Codec = PBValueCodec<Type, S>;
            const auto& v = PBStorageAt<S>(message, slot.offset);
            // A value its codec counts as absent takes no bytes, not even those of its key.
            return Codec::present(v) ? Codec::size(v, slot.keySize) : 0;
        }
    });
}

size_t PBCodable::encodedSize() const {
    const PBLayout& classLayout = layout();
    size_t total = 0;
    if (const auto hasBits = classLayout.hasBits(*this); !hasBits.empty()) {
        // Bits are numbered by field, as the reader sets them. With word 1 holding 0b101, the loop
        // visits fields 64 and 66: bits & (bits - 1) clears the lowest set bit each turn, giving
        // 0b100, then 0.
        for (size_t w = 0; w < hasBits.size(); ++w)
            for (uint64_t bits = hasBits[w]; bits; bits &= bits - 1)
                total +=
                    slotSize<true>(*this, classLayout.slotOfBit(uint32_t(w * 64) +
                                                                uint32_t(std::countr_zero(bits))));
        return total;
    }
    for (const PBSlot& slot : classLayout.slots())
        if (!PBAbsentScalar(*this, slot))
            total += slotSize<false>(*this, slot);
    return total;
}

platform::Data PBCodable::data() const {
    PBReverseEncoder encoder;
    encoder.prependFields(*this);
    const auto bytes = encoder.bytes();
    return platform::Data(bytes.begin(), bytes.end());
}

void PBCodable::copyTo(PBCodable& other) const {
    // typeid compares dynamic types. Both sides must match because one table's rows are applied to
    // both objects.
    if (typeid(*this) != typeid(other) || &other == this)
        return;
    for (const PBField& f : fields())
        f.ops->copyTo(*this, other);
}

void PBCodable::mergeFrom(const PBCodable& other) {
    if (typeid(*this) != typeid(other))
        return;
    // Merging a message into itself appends its lists to themselves; merge from a copy.
    if (&other == this) {
        // The snapshot is another object of the same class, so the nested call passes both checks
        // and recurses no further. A list [1, 2] ends as [1, 2, 1, 2].
        auto snapshot = copyWithZone();
        mergeFrom(*snapshot);
        return;
    }
    // The destination comes first here, while ops->copyTo takes the source first.
    for (const PBField& f : fields())
        f.ops->merge(*this, other);
}

bool PBCodable::isEqual(const PBCodable& other) const {
    if (typeid(*this) != typeid(other))
        return false;
    for (const PBField& f : fields())
        if (!f.ops->equal(*this, other))
            return false;
    return true;
}

uint32_t PBCodable::hash() const {
    uint32_t h = 0;
    // Row order doesn't matter, and two equal contributions cancel out: 5 ^ 5 is 0. Equal hashes
    // therefore don't prove equal messages.
    for (const PBField& f : fields())
        h ^= f.ops->hash(*this);
    return h;
}

platform::Dictionary PBCodable::dictionaryRepresentation() const {
    platform::Dictionary out;
    for (const PBField& f : fields())
        f.ops->describe(*this, out, f.name);
    return out;
}

void PBCodable::clear() {
    for (const PBField& f : fields())
        f.ops->clear(*this);
}

std::string PBCodable::className() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // The demangler allocates its result with malloc, so the text is copied into the string before
    // being freed. On failure the mangled name is used, and freeing null does nothing.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    return name;
}

std::string PBCodable::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<" + className() + ": " + address + "> " +
           platform::Value(dictionaryRepresentation()).description();
}

} // namespace platform::protobuf
