#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/foundation/Value.h"
#include "platform/protobuf/PBStorage.h"
#include "platform/protobuf/PBValueCodec.h"

namespace platform::protobuf {

class PBCodable;

// One field's operations, made from its declaration.
struct PBFieldOps {
    // The value after its key, which is given; false: the message read fails.
    bool (*read)(PBCodable& message, PBDataReader& reader, uint64_t key);
    // Writes the field, when present, in front of what the encoder holds; key is the field
    // number and wire type as one varint value.
    void (*prepend)(const PBCodable& message, PBReverseEncoder& encoder, uint32_t key);
    size_t (*size)(const PBCodable& message, size_t keySize); // the bytes prepend writes
    // Of a message kind, when present: asks for the storage of the messages it holds.
    void (*prefetch)(const PBCodable& message);
    // With has-bits, for a field whose bit is set: writes it, its key known beforehand.
    void (*prependSet)(const PBCodable& message, PBReverseEncoder& encoder);
    const void* (*storage)(const PBCodable& message);         // where the field's value lives
    void (*copyTo)(const PBCodable& from, PBCodable& to);     // present values, sharing objects
    void (*deepCopy)(const PBCodable& from, PBCodable& to);   // every value, copying objects
    void (*merge)(PBCodable& into, const PBCodable& from);
    bool (*equal)(const PBCodable& a, const PBCodable& b);
    uint32_t (*hash)(const PBCodable& message);
    void (*describe)(const PBCodable& message, platform::Dictionary& out, const char* key);
    void (*clear)(PBCodable& message);
    // The field's has-bit (its number) when the message keeps presence in has-bits, else -1.
    int64_t hasBit;
};

// One row of a message's field table. Rows are in increasing field number.
struct PBField {
    uint32_t number;
    const char* name; // the field's name and its key in the dictionary form
    PBFieldType type;
    const PBFieldOps* ops;
};

// Hash contributions, 32-bit arithmetic.
inline uint32_t PBHashInteger(uint64_t value) { return uint32_t(value) * 2654435761u; }
uint32_t PBHashDouble(double value);
uint32_t PBHashBytes(const void* bytes, size_t count);
inline uint32_t PBHashCombine(uint32_t seed, uint32_t value) { return seed * 31u + value; }

template <class T> struct PBMemberTraits;
template <class M, class T> struct PBMemberTraits<T M::*> {
    using Message = M;
    using Storage = T;
};

// The operations of one field, whose presence is in its storage or, when the storage is a
// PBBitField, in the message's has-bits as well.
template <PBFieldType Type, auto Member> struct PBFieldImpl {
    using M = typename PBMemberTraits<decltype(Member)>::Message;
    using Stored = typename PBMemberTraits<decltype(Member)>::Storage;
    using Storage = PBFieldStorage<Stored>;
    using T = typename Storage::Value;
    using Codec = PBValueCodec<Type, T>;
    static_assert(PBStorageFits<Type, Stored>(), "field storage does not match its declared type");

    static constexpr bool kScalar = PBIsScalar(Type);
    static constexpr bool kRepeated =
        Type == PBFieldType::RepeatedString || Type == PBFieldType::RepeatedMessage;

    static T& get(PBCodable& m) { return Storage::value(static_cast<M&>(m).*Member); }
    static const T& get(const PBCodable& m) {
        return Storage::value(static_cast<const M&>(m).*Member);
    }

    static bool present(const PBCodable& m) {
        if constexpr (Storage::kHasBit)
            return static_cast<const M&>(m).hasBit(Storage::kBit) && Codec::present(get(m));
        else
            return Codec::present(get(m));
    }
    // After a value is stored: its bit, when it has one, follows whether it was given one.
    static void stored(PBCodable& m, bool has) {
        if constexpr (Storage::kHasBit) {
            static_assert(Storage::kBit < 64 * M::kHasBitWords, "a field number past the has-bits");
            static_cast<M&>(m).setHasBit(Storage::kBit, has);
        }
    }

    static bool read(PBCodable& m, PBDataReader& r, uint64_t key) {
        stored(m, true);
        return Codec::read(get(m), r, key);
    }

    static void prepend(const PBCodable& m, PBReverseEncoder& e, uint32_t key) {
        if (present(m))
            Codec::prepend(get(m), e, key);
    }

    static void prefetch(const PBCodable& m) {
        if (present(m))
            Codec::prefetch(get(m));
    }

    static void prependSet(const PBCodable& m, PBReverseEncoder& e) {
        constexpr uint32_t kKey = Storage::kBit << 3 | PBWireTypeOf(Type);
        if (const T& v = get(m); Codec::present(v))
            Codec::prepend(v, e, kKey);
    }

    static size_t size(const PBCodable& m, size_t keySize) {
        return present(m) ? Codec::size(get(m), keySize) : 0;
    }

    static const void* storage(const PBCodable& m) { return &get(m); }

    // Present fields only; a repeated field only when it has elements, and then it replaces
    // the target's list.
    static void copyTo(const PBCodable& from, PBCodable& to) {
        const T& v = get(from);
        if constexpr (kRepeated) {
            if (present(from) && !v->empty()) {
                get(to) = v;
                stored(to, true);
            }
        } else if (present(from)) {
            get(to) = v;
            stored(to, true);
        }
    }

    static void deepCopy(const PBCodable& from, PBCodable& to) {
        const T& v = get(from);
        stored(to, present(from));
        if constexpr (Type == PBFieldType::Message) {
            get(to) = v ? v->copy() : nullptr;
        } else if constexpr (Type == PBFieldType::RepeatedMessage) {
            if (!v)
                return;
            auto& list = get(to).emplace();
            list.reserve(v->size());
            for (const auto& e : *v)
                list.push_back(e->copy());
        } else {
            get(to) = v;
        }
    }

    static void merge(PBCodable& into, const PBCodable& from) {
        if (!present(from))
            return;
        const T& v = get(from);
        T& mine = get(into);
        stored(into, true);
        if constexpr (kRepeated) {
            if (v->empty())
                return;
            if (!mine)
                mine.emplace();
            mine->insert(mine->end(), v->begin(), v->end());
        } else if constexpr (Type == PBFieldType::Message) {
            if (mine)
                mine->mergeFrom(*v);
            else
                mine = v;
        } else {
            mine = v;
        }
    }

    static bool equal(const PBCodable& a, const PBCodable& b) {
        const T& x = get(a);
        const T& y = get(b);
        if constexpr (kScalar) {
            const bool has = present(a);
            return has == present(b) && (!has || Codec::valueOf(x) == Codec::valueOf(y));
        } else if constexpr (Type == PBFieldType::Message) {
            return x == y || (x && y && x->isEqual(*y));
        } else if constexpr (Type == PBFieldType::RepeatedMessage) {
            if (!x || !y)
                return !x && !y;
            if (x->size() != y->size())
                return false;
            for (size_t i = 0; i < x->size(); ++i)
                if (!(*x)[i]->isEqual(*(*y)[i]))
                    return false;
            return true;
        } else {
            return x == y;
        }
    }

    static uint32_t hash(const PBCodable& m) {
        if (!present(m))
            return 0;
        const T& v = get(m);
        if constexpr (Type == PBFieldType::Double || Type == PBFieldType::Float) {
            return PBHashDouble(Codec::valueOf(v));
        } else if constexpr (Type == PBFieldType::Int32 || Type == PBFieldType::Int64) {
            return PBHashInteger(uint64_t(int64_t(Codec::valueOf(v))));
        } else if constexpr (kScalar) {
            return PBHashInteger(uint64_t(Codec::valueOf(v)));
        } else if constexpr (Type == PBFieldType::String || Type == PBFieldType::Bytes) {
            return PBHashBytes(v->data(), v->size());
        } else if constexpr (Type == PBFieldType::Message) {
            return v->hash();
        } else if constexpr (Type == PBFieldType::RepeatedString) {
            uint32_t h = uint32_t(v->size());
            for (const auto& s : *v)
                h = PBHashCombine(h, PBHashBytes(s.data(), s.size()));
            return h;
        } else {
            uint32_t h = uint32_t(v->size());
            for (const auto& e : *v)
                h = PBHashCombine(h, e->hash());
            return h;
        }
    }

    static void describe(const PBCodable& m, platform::Dictionary& out, const char* key) {
        if (!present(m))
            return;
        const T& v = get(m);
        if constexpr (Type == PBFieldType::Int32 || Type == PBFieldType::Int64)
            out.emplace(key, platform::Value(int64_t(Codec::valueOf(v))));
        else if constexpr (Type == PBFieldType::Float)
            out.emplace(key, platform::Value(double(Codec::valueOf(v))));
        else if constexpr (Type == PBFieldType::Bool || Type == PBFieldType::Double)
            out.emplace(key, platform::Value(Codec::valueOf(v)));
        else if constexpr (kScalar)
            out.emplace(key, platform::Value(uint64_t(Codec::valueOf(v))));
        else if constexpr (Type == PBFieldType::String || Type == PBFieldType::Bytes)
            out.emplace(key, platform::Value(*v));
        else if constexpr (Type == PBFieldType::Message)
            out.emplace(key, platform::Value(v->dictionaryRepresentation()));
        else if constexpr (Type == PBFieldType::RepeatedString)
            out.emplace(key, platform::Value(platform::Array(v->begin(), v->end())));
        else if (!v->empty()) {
            platform::Array list;
            list.reserve(v->size());
            for (const auto& e : *v)
                list.emplace_back(e->dictionaryRepresentation());
            out.emplace(key, platform::Value(std::move(list)));
        }
    }

    static constexpr auto prependSetOrNone() {
        if constexpr (Storage::kHasBit)
            return &prependSet;
        else
            return decltype(&prependSet)(nullptr);
    }

    static void clear(PBCodable& m) {
        get(m) = T{};
        stored(m, false);
    }

    static constexpr PBFieldOps kOps{&read,
                                     &prepend,
                                     &size,
                                     &prefetch,
                                     prependSetOrNone(),
                                     &storage,
                                     &copyTo,
                                     &deepCopy,
                                     &merge,
                                     &equal,
                                     &hash,
                                     &describe,
                                     &clear,
                                     Storage::kHasBit ? int64_t(Storage::kBit) : -1};
};

// A row of a field table: pbField<PBFieldType::Uint32, &Message::version_>(1, "version").
template <PBFieldType Type, auto Member>
constexpr PBField pbField(uint32_t number, const char* name) {
    return PBField{number, name, Type, &PBFieldImpl<Type, Member>::kOps};
}

} // namespace platform::protobuf
