#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/tube/ErrorCoding.h"
#include "platform/tube/Interface.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

namespace platform::tube {

// How one C++ type travels as a Value, for typed endpoints and typed request keys:
//   param    the interface type the wire check uses;
//   decode   a value that passed the wire check, to the C++ type;
//   read     any value: the C++ type, or none for another type;
//   encode   the C++ type to a value.
// Specialise it for a type of your own (a secret handle, say) built on one of these.
template <class T> struct ValueCoding;

// Integers take either sign on the wire (property lists do not keep it); a read refuses a
// number the type cannot hold.
template <class T> struct IntegerCoding {
    static constexpr Param param{ArgType::Integer};
    static T decode(const Value& v) { return v.isUInt() ? T(v.asUInt()) : T(v.asInt()); }
    static std::optional<T> read(const Value& v) {
        if (v.isInt()) {
            int64_t i = v.asInt();
            if (std::is_unsigned_v<T> ? i < 0 || uint64_t(i) > std::numeric_limits<T>::max()
                                      : i < int64_t(std::numeric_limits<T>::min()) ||
                                            i > int64_t(std::numeric_limits<T>::max()))
                return std::nullopt;
            return T(i);
        }
        if (v.isUInt()) {
            uint64_t u = v.asUInt();
            if (u > uint64_t(std::numeric_limits<T>::max()))
                return std::nullopt;
            return T(u);
        }
        return std::nullopt;
    }
    static Value encode(T t) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) == 8)
            return Value(static_cast<unsigned long long>(t));
        else
            return Value(static_cast<long long>(t));
    }
};
template <> struct ValueCoding<int64_t> : IntegerCoding<int64_t> {};
template <> struct ValueCoding<uint64_t> : IntegerCoding<uint64_t> {};
template <> struct ValueCoding<int32_t> : IntegerCoding<int32_t> {};
template <> struct ValueCoding<uint32_t> : IntegerCoding<uint32_t> {};

template <> struct ValueCoding<double> {
    static constexpr Param param{ArgType::Double};
    static double decode(const Value& v) { return v.asDouble(); }
    static std::optional<double> read(const Value& v) {
        return v.isDouble() || v.isInteger() ? std::optional(v.asDouble()) : std::nullopt;
    }
    static Value encode(double d) { return Value(d); }
};

// The types a Value holds as they are.
template <class T, ArgType A, bool (Value::*Is)() const, auto As> struct HeldCoding {
    static constexpr Param param{A};
    static T decode(const Value& v) { return (v.*As)(); }
    // A container is taken out of a value that is done with, not copied.
    static T decode(Value&& v) {
        if constexpr (std::is_same_v<T, Array>)
            return std::move(v.asArray());
        else if constexpr (std::is_same_v<T, Dictionary>)
            return std::move(v.asDictionary());
        else
            return (v.*As)();
    }
    static std::optional<T> read(const Value& v) {
        return (v.*Is)() ? std::optional<T>((v.*As)()) : std::nullopt;
    }
    static Value encode(const T& t) { return Value(t); }
    static Value encode(T&& t) { return Value(std::move(t)); }
};
template <>
struct ValueCoding<bool> : HeldCoding<bool, ArgType::Bool, &Value::isBool, &Value::asBool> {};
template <>
struct ValueCoding<std::string>
    : HeldCoding<std::string, ArgType::String, &Value::isString,
                 static_cast<const std::string& (Value::*)() const>(&Value::asString)> {};
template <>
struct ValueCoding<Data> : HeldCoding<Data, ArgType::Data, &Value::isData,
                                      static_cast<const Data& (Value::*)() const>(&Value::asData)> {
};
template <>
struct ValueCoding<Date> : HeldCoding<Date, ArgType::Date, &Value::isDate, &Value::asDate> {};
template <>
struct ValueCoding<Uuid> : HeldCoding<Uuid, ArgType::Uuid, &Value::isUuid, &Value::asUuid> {};
template <>
struct ValueCoding<Array>
    : HeldCoding<Array, ArgType::Array, &Value::isArray,
                 static_cast<const Array& (Value::*)() const>(&Value::asArray)> {};
template <>
struct ValueCoding<Dictionary>
    : HeldCoding<Dictionary, ArgType::Dictionary, &Value::isDictionary,
                 static_cast<const Dictionary& (Value::*)() const>(&Value::asDictionary)> {};
template <>
struct ValueCoding<FileDescriptor>
    : HeldCoding<FileDescriptor, ArgType::Fd, &Value::isFd, &Value::asFd> {};

template <> struct ValueCoding<Value> {
    static constexpr Param param{ArgType::Any};
    static Value decode(const Value& v) { return v; }
    static std::optional<Value> read(const Value& v) { return v; }
    static Value encode(const Value& v) { return v; }
};

// Null, or the type.
template <class T> struct ValueCoding<std::optional<T>> {
    static constexpr Param param{ValueCoding<T>::param.type, true};
    static std::optional<T> decode(const Value& v) {
        return v.isNull() ? std::nullopt : std::optional<T>(ValueCoding<T>::decode(v));
    }
    static std::optional<T> decode(Value&& v) {
        return v.isNull() ? std::nullopt : std::optional<T>(ValueCoding<T>::decode(std::move(v)));
    }
    static std::optional<std::optional<T>> read(const Value& v) {
        if (v.isNull())
            return std::optional<T>();
        auto t = ValueCoding<T>::read(v);
        return t ? std::optional<std::optional<T>>(std::move(t)) : std::nullopt;
    }
    static Value encode(const std::optional<T>& t) {
        return t ? ValueCoding<T>::encode(*t) : Value();
    }
    static Value encode(std::optional<T>&& t) {
        return t ? ValueCoding<T>::encode(std::move(*t)) : Value();
    }
};

// An error slot is null for success: declare it std::optional<Error> (MaybeError); a bare
// Error has no coding.
template <> struct ValueCoding<std::optional<Error>> {
    static constexpr Param param{ArgType::Error, true};
    static std::optional<Error> decode(const Value& v) { return errorFromValue(v); }
    static std::optional<std::optional<Error>> read(const Value& v) {
        if (v.isNull())
            return std::optional<Error>();
        auto e = errorFromValue(v);
        return e ? std::optional<std::optional<Error>>(std::move(e)) : std::nullopt;
    }
    static Value encode(const std::optional<Error>& e) { return e ? errorToValue(*e) : Value(); }
};
using MaybeError = std::optional<Error>;

} // namespace platform::tube
