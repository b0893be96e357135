/*
 * Wraps arguments of mixed types in uniform FormatArg views, so that the formatting itself can
 * live in one function that is not a template. The static type of each argument picks its kind at
 * compile time, and set stores it in the field which that kind's accessor reads. format ties this
 * together: it builds the array with makeFormatArgs and passes it straight to formatV while the
 * caller's arguments are still alive.
 */
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Uuid.h"
#include "platform/foundation/Value.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform::log {

// One argument of a printf-style format with "%@". It only views what it was made from, so
// it lives no longer than the call it is made for. Unsupported types fail to compile rather
// than convert through a temporary that would dangle.
class FormatArg {
public:
    // The kind tells which accessor is valid. Signed and Bool are read with asSigned, and the
    // object kinds share one untyped pointer, so check kind() before calling asValue, asError,
    // asUuid or asDate.
    enum class Kind {
        Missing,
        Null,
        Signed,
        Unsigned,
        Bool,
        Double,
        String,
        Value,
        Error,
        Uuid,
        Date,
        Pointer
    };

    FormatArg() = default;

    template <class T> FormatArg(const T& v) { set(v); }

    Kind kind() const { return kind_; }
    // Byte width of an integer argument, so "%x" of an int -1 is "ffffffff" as in C.
    int width() const { return width_; }
    int64_t asSigned() const { return i_; }
    uint64_t asUnsigned() const { return u_; }
    double asDouble() const { return d_; }
    std::string_view asString() const { return s_; }
    const platform::Value& asValue() const { return *static_cast<const platform::Value*>(p_); }
    const platform::Error& asError() const { return *static_cast<const platform::Error*>(p_); }
    const platform::Uuid& asUuid() const { return *static_cast<const platform::Uuid*>(p_); }
    const platform::Date& asDate() const { return *static_cast<const platform::Date*>(p_); }
    const void* asPointer() const { return p_; }

private:
    template <class T> void set(const T& v);
    // A null pointer turns into Kind::Null, so an object kind always has something to dereference.
    template <class T> void setObject(Kind k, const T* p) {
        kind_ = p ? k : Kind::Null;
        p_ = p;
    }

    Kind kind_ = Kind::Missing;
    // Set for integers and bool only; it stays 0 for the other kinds.
    int width_ = 0;
    int64_t i_ = 0;
    uint64_t u_ = 0;
    double d_ = 0;
    std::string_view s_;
    const void* p_ = nullptr;
};

namespace detail {
// These traits let set recognize any shared_ptr or optional and format what it holds.
template <class T> struct IsSharedPtr : std::false_type {};
template <class T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
} // namespace detail

// The order of the branches matters. bool must come before the integral tests, which would also
// match it, and char pointers before the general pointer case, which would keep only their
// address.
template <class T> void FormatArg::set(const T& v) {
    using D = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<D, FormatArg>) {
        *this = v;
    } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
        kind_ = Kind::Null;
    } else if constexpr (std::is_same_v<D, bool>) {
        kind_ = Kind::Bool;
        i_ = v;
        // C promotes bool to int when it is passed to printf, so it gets that width.
        width_ = sizeof(int);
    } else if constexpr (std::is_enum_v<D>) {
        set(static_cast<std::underlying_type_t<D>>(v));
    } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
        kind_ = Kind::Signed;
        i_ = v;
        width_ = sizeof(D);
    } else if constexpr (std::is_integral_v<D>) {
        kind_ = Kind::Unsigned;
        u_ = v;
        width_ = sizeof(D);
    } else if constexpr (std::is_floating_point_v<D>) {
        kind_ = Kind::Double;
        d_ = double(v);
    } else if constexpr (std::is_array_v<D> &&
                         std::is_same_v<std::remove_cv_t<std::remove_extent_t<D>>, char>) {
        set(static_cast<const char*>(v));
    } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
        kind_ = v ? Kind::String : Kind::Null;
        // A string_view must not be built from a null char pointer.
        if (v)
            s_ = v;
    } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
        kind_ = Kind::String;
        s_ = v;
    } else if constexpr (std::is_same_v<D, platform::Value>) {
        setObject(Kind::Value, &v);
    } else if constexpr (std::is_same_v<D, platform::Error>) {
        setObject(Kind::Error, &v);
    } else if constexpr (std::is_same_v<D, platform::Uuid>) {
        setObject(Kind::Uuid, &v);
    } else if constexpr (std::is_same_v<D, platform::Date>) {
        setObject(Kind::Date, &v);
    } else if constexpr (detail::IsSharedPtr<D>::value || detail::IsOptional<D>::value) {
        // Unwraps by reference, layer by layer, so the view points into the object the wrapper
        // holds. An empty wrapper counts as null.
        if (v)
            set(*v);
        else
            kind_ = Kind::Null;
    } else if constexpr (std::is_pointer_v<D>) {
        using P = std::remove_cv_t<std::remove_pointer_t<D>>;
        // A pointer to one of these four types stands for the object, so "%@" prints its contents
        // and "%p" its address.
        if constexpr (std::is_same_v<P, platform::Value> || std::is_same_v<P, platform::Error> ||
                      std::is_same_v<P, platform::Uuid> || std::is_same_v<P, platform::Date>) {
            if (v)
                set(*v);
            else
                kind_ = Kind::Null;
        } else {
            // Any other pointer keeps just its address. A null one stays Kind::Pointer and prints
            // as "0x0", not "(null)".
            kind_ = Kind::Pointer;
            // A function pointer cannot be static_cast to a void pointer.
            if constexpr (std::is_function_v<P>)
                p_ = reinterpret_cast<const void*>(v);
            else
                p_ = const_cast<const void*>(static_cast<const volatile void*>(v));
        }
    } else {
        // Depends on T so that it fires only when this branch is instantiated.
        static_assert(sizeof(T) == 0, "no format conversion for this argument type");
    }
}

// The array refers to the arguments, so keeping it past the full expression is wrong when any of
// them is a temporary.
template <class... Args>
std::array<FormatArg, sizeof...(Args)> makeFormatArgs(const Args&... args) {
    return {FormatArg(args)...};
}

// Formats a printf-style format with "%@" and the unified log's "%{...}" annotations. With
// redactPrivate, "%@" and "%s" without {public}, and anything marked {private}, print as
// "<private>". A missing argument prints nothing; a mismatched one converts sensibly.
std::string formatV(std::string_view fmt, std::span<const FormatArg> args,
                    bool redactPrivate = false);

template <class... Args> std::string format(std::string_view fmt, const Args&... args) {
    // Redaction is off by default, so this prints private arguments in full.
    return formatV(fmt, makeFormatArgs(args...));
}

} // namespace platform::log
