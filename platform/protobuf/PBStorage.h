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

template <class T> struct PBElement;
template <class N> struct PBElement<std::shared_ptr<N>> {
    using Type = N;
};
template <class N> struct PBElement<std::optional<std::vector<std::shared_ptr<N>>>> {
    using Type = N;
};

// The storage each declared type must have.
template <PBFieldType Type, class T> constexpr bool PBStorageFits() {
    if constexpr (Type == PBFieldType::Message)
        return requires { typename PBElement<T>::Type; } && !requires { typename T::value_type; };
    else if constexpr (Type == PBFieldType::RepeatedMessage)
        return requires { typename PBElement<T>::Type; } && requires { typename T::value_type; };
    else
        return std::is_same_v<T, PBStorageOf<Type>>;
}

} // namespace platform::protobuf
