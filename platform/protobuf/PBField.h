#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/protobuf/PBDataReader.h"
#include "platform/protobuf/PBDataWriter.h"

namespace platform::protobuf {

class PBCodable;

// Storage of each field kind inside a message.
template <class T> struct PBScalar {
    T value{};
    bool has = false;
};
using PBString = std::optional<std::string>;
using PBBytes = std::optional<platform::Data>;
template <class M> using PBMessageField = std::shared_ptr<M>;
// A list is made on the first add; a missing list and an empty one are different values.
using PBRepeatedString = std::optional<std::vector<std::string>>;
template <class M> using PBRepeatedMessage = std::optional<std::vector<std::shared_ptr<M>>>;

enum class PBFieldType : uint8_t {
    Bool,
    Uint32,
    Int32,
    Uint64,
    Double,
    Fixed32,
    Int64,
    Float,
    String,
    Bytes,
    Message,
    RepeatedString,
    RepeatedMessage,
};

// What a message does when its read fails. Either way the read reports false.
enum class PBReadFailure : uint8_t {
    KeepPartial,  // fields read before the failure stay, with the nested message being read
    ClearMessage, // the message is left with no field present
};

// One field's operations, made from its declaration.
struct PBFieldOps {
    bool (*read)(PBCodable& message, PBDataReader& reader); // false: the message read fails
    void (*write)(const PBCodable& message, PBDataWriter& writer, uint32_t number);
    // The bytes write writes; with notes, nested messages' sizes are noted there (see
    // PBFieldsSize).
    size_t (*size)(const PBCodable& message, uint32_t number, PBDataWriter* notes);
    void (*copyTo)(const PBCodable& from, PBCodable& to);   // present values, sharing objects
    void (*deepCopy)(const PBCodable& from, PBCodable& to); // every value, copying objects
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

// Reads the fields of a message from the reader until its bound, an end-group key or an
// error; true when the reader's error flag is clear at the end.
bool PBReadFields(PBCodable& message, std::span<const PBField> fields, PBDataReader& reader,
                  PBReadFailure failure);

// The bytes of the message's present fields; with notes, the size of every nested message is
// noted there in the order PBWriteFields writes them.
size_t PBFieldsSize(const PBCodable& message, PBDataWriter* notes);
// A nested message with its length in front, noted as PBFieldsSize does.
size_t PBNestedSize(const PBCodable& nested, PBDataWriter* notes);
// Writes the message's present fields in table order, with no room reserved first.
void PBWriteFields(const PBCodable& message, PBDataWriter& writer);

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

template <class T> struct PBElement;
template <class N> struct PBElement<std::shared_ptr<N>> {
    using Type = N;
};
template <class N> struct PBElement<std::optional<std::vector<std::shared_ptr<N>>>> {
    using Type = N;
};

// The storage each declared type must have.
template <PBFieldType Type, class T> constexpr bool PBStorageFits() {
    switch (Type) {
    case PBFieldType::Bool: return std::is_same_v<T, PBScalar<bool>>;
    case PBFieldType::Uint32:
    case PBFieldType::Fixed32: return std::is_same_v<T, PBScalar<uint32_t>>;
    case PBFieldType::Int32: return std::is_same_v<T, PBScalar<int32_t>>;
    case PBFieldType::Uint64: return std::is_same_v<T, PBScalar<uint64_t>>;
    case PBFieldType::Double: return std::is_same_v<T, PBScalar<double>>;
    case PBFieldType::Int64: return std::is_same_v<T, PBScalar<int64_t>>;
    case PBFieldType::Float: return std::is_same_v<T, PBScalar<float>>;
    case PBFieldType::String: return std::is_same_v<T, PBString>;
    case PBFieldType::Bytes: return std::is_same_v<T, PBBytes>;
    case PBFieldType::Message:
        return requires { typename PBElement<T>::Type; } && !requires { typename T::value_type; };
    case PBFieldType::RepeatedString: return std::is_same_v<T, PBRepeatedString>;
    case PBFieldType::RepeatedMessage:
        return requires { typename PBElement<T>::Type; } && requires { typename T::value_type; };
    }
    return false;
}

template <class N> bool PBReadNested(N& nested, PBDataReader& reader) {
    PBDataReaderMark mark;
    if (!PBReaderPlaceMark(reader, &mark))
        return false;
    const bool ok = PBReadFields(nested, N::fieldTable(), reader, N::readFailureRule());
    PBReaderRecallMark(reader, &mark);
    return ok;
}

// The size pass is the first to touch a nested message; asking for all of its storage at once
// lets the loads overlap instead of each field waiting in turn.
template <class N> void PBPrefetch(const N* message) {
    for (size_t offset = 0; offset < sizeof(N); offset += 64)
        __builtin_prefetch(reinterpret_cast<const char*>(message) + offset);
}

template <PBFieldType Type, auto Member> struct PBFieldImpl {
    using M = typename PBMemberTraits<decltype(Member)>::Message;
    using T = typename PBMemberTraits<decltype(Member)>::Storage;
    static_assert(PBStorageFits<Type, T>(), "field storage does not match its declared type");

    static constexpr bool kScalar = Type <= PBFieldType::Float;
    // Lists read from the wire are mostly short; one allocation covers them.
    static constexpr size_t kFirstListCapacity = 4;

    static T& get(PBCodable& m) { return static_cast<M&>(m).*Member; }
    static const T& get(const PBCodable& m) { return static_cast<const M&>(m).*Member; }

    static bool present(const T& v) {
        if constexpr (kScalar)
            return v.has;
        else
            return bool(v);
    }

    // The declared type decides, whatever wire type the key carried; a scalar's has-flag is
    // set before its value is read, so a value cut short still counts as present.
    static bool read(PBCodable& m, PBDataReader& r) {
        T& v = get(m);
        if constexpr (kScalar) {
            v.has = true;
            if constexpr (Type == PBFieldType::Double)
                v.value = std::bit_cast<double>(r.readFixed64());
            else if constexpr (Type == PBFieldType::Float)
                v.value = std::bit_cast<float>(r.readFixed32());
            else if constexpr (Type == PBFieldType::Fixed32)
                v.value = r.readFixed32();
            else if constexpr (Type == PBFieldType::Bool)
                v.value = r.readVarint() != 0 && !r.hasError();
            else
                v.value = decltype(v.value)(r.readVarint());
            return true;
        } else if constexpr (Type == PBFieldType::String) {
            v = PBReaderReadString(r);
            return true;
        } else if constexpr (Type == PBFieldType::Bytes) {
            v = PBReaderReadData(r);
            return true;
        } else if constexpr (Type == PBFieldType::RepeatedString) {
            if (auto s = PBReaderReadString(r)) {
                if (!v)
                    v.emplace().reserve(kFirstListCapacity);
                v->push_back(std::move(*s));
            }
            return true;
        } else if constexpr (Type == PBFieldType::Message) {
            // A later occurrence replaces the earlier message instead of merging into it.
            using N = typename PBElement<T>::Type;
            v = std::make_shared<N>();
            return PBReadNested(*v, r);
        } else {
            using N = typename PBElement<T>::Type;
            if (!v)
                v.emplace().reserve(kFirstListCapacity);
            v->push_back(std::make_shared<N>());
            return PBReadNested(*v->back(), r);
        }
    }

    static void write(const PBCodable& m, PBDataWriter& w, uint32_t number) {
        const T& v = get(m);
        if (!present(v))
            return;
        if constexpr (Type == PBFieldType::Bool)
            PBDataWriterWriteBOOLField(w, v.value, number);
        else if constexpr (Type == PBFieldType::Uint32)
            PBDataWriterWriteUint32Field(w, v.value, number);
        else if constexpr (Type == PBFieldType::Int32)
            PBDataWriterWriteInt32Field(w, v.value, number);
        else if constexpr (Type == PBFieldType::Uint64)
            PBDataWriterWriteUint64Field(w, v.value, number);
        else if constexpr (Type == PBFieldType::Double)
            PBDataWriterWriteDoubleField(w, v.value, number);
        else if constexpr (Type == PBFieldType::Fixed32)
            PBDataWriterWriteFixed32Field(w, v.value, number);
        else if constexpr (Type == PBFieldType::Int64)
            PBDataWriterWriteInt64Field(w, v.value, number);
        else if constexpr (Type == PBFieldType::Float)
            PBDataWriterWriteFloatField(w, v.value, number);
        else if constexpr (Type == PBFieldType::String)
            PBDataWriterWriteStringField(w, *v, number);
        else if constexpr (Type == PBFieldType::Bytes)
            PBDataWriterWriteDataField(w, *v, number);
        else if constexpr (Type == PBFieldType::Message)
            PBDataWriterWriteSubmessage(w, *v, number);
        else if constexpr (Type == PBFieldType::RepeatedString)
            for (const auto& s : *v)
                PBDataWriterWriteStringField(w, s, number);
        else
            for (const auto& e : *v)
                PBDataWriterWriteSubmessage(w, *e, number);
    }

    static size_t size(const PBCodable& m, uint32_t number, PBDataWriter* notes) {
        const T& v = get(m);
        if (!present(v))
            return 0;
        const size_t key = PBKeySize(number);
        if constexpr (Type == PBFieldType::Bool) {
            return key + 1;
        } else if constexpr (Type == PBFieldType::Int32 || Type == PBFieldType::Int64) {
            return key + PBVarintSize(uint64_t(int64_t(v.value)));
        } else if constexpr (Type == PBFieldType::Uint32 || Type == PBFieldType::Uint64) {
            return key + PBVarintSize(v.value);
        } else if constexpr (Type == PBFieldType::Double) {
            return key + 8;
        } else if constexpr (Type == PBFieldType::Fixed32 || Type == PBFieldType::Float) {
            return key + 4;
        } else if constexpr (Type == PBFieldType::String || Type == PBFieldType::Bytes) {
            __builtin_prefetch(v->data()); // the write pass copies these bytes next
            return key + PBLengthDelimitedSize(v->size());
        } else if constexpr (Type == PBFieldType::Message) {
            PBPrefetch(v.get());
            return key + PBNestedSize(*v, notes);
        } else if constexpr (Type == PBFieldType::RepeatedString) {
            size_t total = v->size() * key;
            for (const auto& s : *v)
                total += PBLengthDelimitedSize(s.size());
            return total;
        } else {
            for (const auto& e : *v)
                PBPrefetch(e.get());
            size_t total = v->size() * key;
            for (const auto& e : *v)
                total += PBNestedSize(*e, notes);
            return total;
        }
    }

    static constexpr bool kRepeated =
        Type == PBFieldType::RepeatedString || Type == PBFieldType::RepeatedMessage;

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

    static constexpr PBFieldOps kOps{&read,  &write, &size, &copyTo,   &deepCopy,
                                     &merge, &equal, &hash, &describe, &clear};
};

// A row of a field table: pbField<PBFieldType::Uint32, &Message::version_>(1, "version").
template <PBFieldType Type, auto Member>
constexpr PBField pbField(uint32_t number, const char* name) {
    return PBField{number, name, Type, &PBFieldImpl<Type, Member>::kOps};
}

} // namespace platform::protobuf
