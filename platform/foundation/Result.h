/*
 * Carries either a result or an Error out of a function, without exceptions as the normal path.
 * Callers test ok() or the bool conversion first, then take the value or the error; the accessors
 * assert that order. The void form stores only a possible error, and the macro at the end passes a
 * failure up to a caller whose own Result may hold a different type.
 */
#pragma once

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

#include "platform/foundation/Error.h"

namespace platform {

// A value or the error that prevented it; the platform layer's return type.
template <class T> class Result {
public:
    // Both constructors are implicit, so a function can simply return a value or an Error.
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    // Index 0 is the value and 1 the error, matching the order of the variant's alternatives.
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(v_); }
    const T& value() const& { assert(ok()); return std::get<0>(v_); }
    // Moves the value out; ok() stays true afterwards, though the value left behind is moved from.
    T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const { assert(!ok()); return std::get<1>(v_); }

private:
    std::variant<T, Error> v_;
};

template <> class Result<void> {
public:
    // A default-constructed Status is success.
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { assert(!ok()); return *error_; }

private:
    std::optional<Error> error_;
};

using Status = Result<void>;

} // namespace platform

// Early return of a failed Result from a function that returns a Result.
#define PLATFORM_TRY(expr)                                                                         \
    do {                                                                                           \
        auto&& _r = (expr);                                                                        \
        if (!_r.ok())                                                                              \
            return _r.error();                                                                     \
    } while (0)
