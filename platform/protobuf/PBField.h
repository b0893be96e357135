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
    bool (*read)(PBCodable& message, PBDataReader& reader); // false: the message read fails
    // Writes the field, when present, in front of what the encoder holds; key is the field
    // number and wire type as one varint value.
    void (*prepend)(const PBCodable& message, PBReverseEncoder& encoder, uint32_t key);
    size_t (*size)(const PBCodable& message, size_t keySize); // the bytes prepend writes
    const void* (*storage)(const PBCodable& message);         // where the field's value lives
    void (*copyTo)(const PBCodable& from, PBCodable& to);     // present values, sharing objects
    void (*deepCopy)(const PBCodable& from, PBCodable& to);   // every value, copying objects
    void (*merge)(PBCodable& into, const PBCodable& from);
    bool (*equal)(const PBCodable& a, const PBCodable& b);
    uint32_t (*hash)(const PBCodable& message);
    void (*describe)(const PBCodable& message, platform::Dictionary& out, const char* key);
    void (*clear)(PBCodable& message);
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

template <PBFieldType Type, auto Member> struct PBFieldImpl {
    using M = typename PBMemberTraits<decltype(Member)>::Message;
    using T = typename PBMemberTraits<decltype(Member)>::Storage;
    using Codec = PBValueCodec<Type, T>;
    static_assert(PBStorageFits<Type, T>(), "field storage does not match its declared type");

    static constexpr bool kScalar = PBIsScalar(Type);
    static constexpr bool kRepeated =
        Type == PBFieldType::RepeatedString || Type == PBFieldType::RepeatedMessage;

    static T& get(PBCodable& m) { return static_cast<M&>(m).*Member; }
    static const T& get(const PBCodable& m) { return static_cast<const M&>(m).*Member; }

    static bool present(const T& v) { return Codec::present(v); }

    static bool read(PBCodable& m, PBDataReader& r) { return Codec::read(get(m), r); }

    static void prepend(const PBCodable& m, PBReverseEncoder& e, uint32_t key) {
        if (const T& v = get(m); present(v))
            Codec::prepend(v, e, key);
    }

    static size_t size(const PBCodable& m, size_t keySize) {
        const T& v = get(m);
        return present(v) ? Codec::size(v, keySize) : 0;
    }

    static const void* storage(const PBCodable& m) { return &get(m); }

    // Present fields only; a repeated field only when it has elements, and then it replaces
    // the target's list.
    static void copyTo(const PBCodable& from, PBCodable& to) {
        const T& v = get(from);
        if constexpr (kRepeated) {
            if (v && !v->empty())
                get(to) = v;
        } else if (present(v)) {
            get(to) = v;
        }
    }

    static void deepCopy(const PBCodable& from, PBCodable& to) {
        const T& v = get(from);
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
        const T& v = get(from);
        T& mine = get(into);
        if constexpr (kRepeated) {
            if (!v || v->empty())
                return;
            if (!mine)
                mine.emplace();
            mine->insert(mine->end(), v->begin(), v->end());
        } else if constexpr (Type == PBFieldType::Message) {
            if (!v)
                return;
            if (mine)
                mine->mergeFrom(*v);
            else
                mine = v;
        } else if (present(v)) {
            mine = v;
        }
    }

    static bool equal(const PBCodable& a, const PBCodable& b) {
        const T& x = get(a);
        const T& y = get(b);
        if constexpr (kScalar) {
            return x.has == y.has && (!x.has || x.value == y.value);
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
        const T& v = get(m);
        if (!present(v))
            return 0;
        if constexpr (Type == PBFieldType::Double || Type == PBFieldType::Float) {
            return PBHashDouble(v.value);
        } else if constexpr (Type == PBFieldType::Int32 || Type == PBFieldType::Int64) {
            return PBHashInteger(uint64_t(int64_t(v.value)));
        } else if constexpr (kScalar) {
            return PBHashInteger(uint64_t(v.value));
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
        const T& v = get(m);
        if (!present(v))
            return;
        if constexpr (Type == PBFieldType::Int32 || Type == PBFieldType::Int64)
            out.emplace(key, platform::Value(int64_t(v.value)));
        else if constexpr (Type == PBFieldType::Float)
            out.emplace(key, platform::Value(double(v.value)));
        else if constexpr (Type == PBFieldType::Bool || Type == PBFieldType::Double)
            out.emplace(key, platform::Value(v.value));
        else if constexpr (kScalar)
            out.emplace(key, platform::Value(uint64_t(v.value)));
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

    static void clear(PBCodable& m) { get(m) = T{}; }

    static constexpr PBFieldOps kOps{&read,     &prepend, &size,  &storage, &copyTo, &deepCopy,
                                     &merge,    &equal,   &hash,  &describe, &clear};
};

// A row of a field table: pbField<PBFieldType::Uint32, &Message::version_>(1, "version").
template <PBFieldType Type, auto Member>
constexpr PBField pbField(uint32_t number, const char* name) {
    return PBField{number, name, Type, &PBFieldImpl<Type, Member>::kOps};
}

} // namespace platform::protobuf
