#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform::protobuf {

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

// The storage of a field of a message that keeps presence in has-bits (see PBHasBits): bit
// Number of the message's words. A scalar is then only its value; a string, bytes, message or
// list keeps its own presence too, and its bit clear means it is absent without a look.
template <class S, uint32_t Number> struct PBBitField { S value{}; };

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

constexpr bool PBIsScalar(PBFieldType type) { return type <= PBFieldType::Float; }
constexpr bool PBHoldsMessages(PBFieldType type) {
    return type == PBFieldType::Message || type == PBFieldType::RepeatedMessage;
}

// The storage of every kind but the message kinds, whose storage names the message class.
template <PBFieldType Type> struct PBStorageOfType;
template <> struct PBStorageOfType<PBFieldType::Bool> { using Type = PBScalar<bool>; };
template <> struct PBStorageOfType<PBFieldType::Uint32> { using Type = PBScalar<uint32_t>; };
template <> struct PBStorageOfType<PBFieldType::Int32> { using Type = PBScalar<int32_t>; };
template <> struct PBStorageOfType<PBFieldType::Uint64> { using Type = PBScalar<uint64_t>; };
template <> struct PBStorageOfType<PBFieldType::Double> { using Type = PBScalar<double>; };
template <> struct PBStorageOfType<PBFieldType::Fixed32> { using Type = PBScalar<uint32_t>; };
template <> struct PBStorageOfType<PBFieldType::Int64> { using Type = PBScalar<int64_t>; };
template <> struct PBStorageOfType<PBFieldType::Float> { using Type = PBScalar<float>; };
template <> struct PBStorageOfType<PBFieldType::String> { using Type = PBString; };
template <> struct PBStorageOfType<PBFieldType::Bytes> { using Type = PBBytes; };
template <> struct PBStorageOfType<PBFieldType::RepeatedString> { using Type = PBRepeatedString; };
template <PBFieldType Type> using PBStorageOf = typename PBStorageOfType<Type>::Type;

// The value a PBBitField holds for every kind but the message kinds: a scalar without its flag.
template <PBFieldType K> struct PBBitStorageOfType { using Type = PBStorageOf<K>; };
template <PBFieldType K>
requires(PBIsScalar(K)) struct PBBitStorageOfType<K> {
    using Type = decltype(PBStorageOf<K>::value);
};
template <PBFieldType Type> using PBBitStorageOf = typename PBBitStorageOfType<Type>::Type;

// True for a message class that keeps presence in has-bits (see PBHasBits).
template <class M> constexpr bool PBKeepsHasBits = requires {
    M::kHasBitWords;
};

// A member's storage seen through its has-bit, if it has one: the value the codec works on.
template <class T> struct PBFieldStorage {
    using Value = T;
    static constexpr bool kHasBit = false;
    static constexpr uint32_t kBit = 0;
    static T& value(T& s) { return s; }
    static const T& value(const T& s) { return s; }
};
template <class S, uint32_t Number> struct PBFieldStorage<PBBitField<S, Number>> {
    using Value = S;
    static constexpr bool kHasBit = true;
    static constexpr uint32_t kBit = Number;
    static S& value(PBBitField<S, Number>& s) { return s.value; }
    static const S& value(const PBBitField<S, Number>& s) { return s.value; }
};

template <class T> struct PBElement;
template <class N> struct PBElement<std::shared_ptr<N>> {
    using Type = N;
};
template <class N> struct PBElement<std::optional<std::vector<std::shared_ptr<N>>>> {
    using Type = N;
};

// The storage each declared type must have, with its flag or behind a has-bit.
template <PBFieldType Type, class T> constexpr bool PBStorageFits() {
    using Value = typename PBFieldStorage<T>::Value;
    if constexpr (Type == PBFieldType::Message)
        return requires {
            typename PBElement<Value>::Type;
        }
    &&!requires {
        typename Value::value_type;
    };
    else if constexpr (Type == PBFieldType::RepeatedMessage) return requires {
        typename PBElement<Value>::Type;
    }
    &&requires {
        typename Value::value_type;
    };
    else if constexpr (PBFieldStorage<T>::kHasBit) return std::is_same_v<Value,
                                                                         PBBitStorageOf<Type>>;
    else
        return std::is_same_v<T, PBStorageOf<Type>>;
}

} // namespace platform::protobuf
