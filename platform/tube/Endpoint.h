#pragma once

#include "platform/tube/Interface.h"
#include "platform/tube/Selector.h"
#include "platform/tube/ValueCoding.h"

#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::tube {

// The argument types of an endpoint, in selector order.
template <class... A> struct Args {};
// The values its reply callback takes; Returns<> is a reply with no values.
template <class... R> struct Returns {};
// No reply callback at all.
struct OneWay {};

template <Selector S, class Arguments, class Answer> struct Endpoint;

// One method of a protocol, declared once for both ends:
//   using GetBlob = tube::Endpoint<"getPasscodeBlobWithReply:", tube::Args<>,
//                                  tube::Returns<std::optional<Data>, tube::MaybeError>>;
// The selector's keywords must match the arguments (plus one for a reply): checked here.
template <Selector S, class... A, class Ans> struct Endpoint<S, Args<A...>, Ans> {
    using Answer = Ans;
    static constexpr bool hasReply = !std::is_same_v<Ans, OneWay>;
    static_assert(S.keywords() == sizeof...(A) + (hasReply ? 1 : 0),
                  "the selector's keywords do not match the arguments and reply");
    static_assert((!std::is_same_v<std::decay_t<A>, Error> && ...),
                  "declare an error argument as MaybeError");

    static constexpr std::string_view selector = S.view();
    using Arguments = std::tuple<A...>;

    static std::vector<Param> argumentParams() { return {ValueCoding<A>::param...}; }

    static Array encodeArguments(const A&... a) { return Array{ValueCoding<A>::encode(a)...}; }
    // Arguments that passed the interface check.
    static Arguments decodeArguments(const Array& values) {
        return decode(values, std::index_sequence_for<A...>());
    }

private:
    template <size_t... I> static Arguments decode(const Array& values, std::index_sequence<I...>) {
        return Arguments(ValueCoding<A>::decode(values[I])...);
    }
};

// What an endpoint answers: its reply types, or none.
template <class Answer> struct ReplyTraits;

template <class... R> struct ReplyTraits<Returns<R...>> {
    static_assert((!std::is_same_v<std::decay_t<R>, Error> && ...),
                  "declare an error slot as MaybeError");
    using Values = std::tuple<R...>;
    static std::vector<Param> params() { return {ValueCoding<R>::param...}; }
    static Array encode(const R&... r) { return Array{ValueCoding<R>::encode(r)...}; }
    // Built in place: an initializer list would copy every value once more.
    template <class... T> static Array encodeMoving(T&&... r) {
        Array out;
        out.reserve(sizeof...(R));
        (out.push_back(ValueCoding<R>::encode(std::forward<T>(r))), ...);
        return out;
    }
    static Values decode(const Array& values) {
        return decodeAt(values, std::index_sequence_for<R...>());
    }
    static Values decode(Array&& values) {
        return decodeMoving(values, std::index_sequence_for<R...>());
    }
    static constexpr bool hasErrorSlot = (std::is_same_v<R, MaybeError> || ...);
    // Every value at its default, with `error` in the error slots: the answer to a caller
    // turned away before the handler ran. None without an error slot.
    static std::optional<Array> withError(const Error& error) {
        if (!hasErrorSlot)
            return std::nullopt;
        return Array{slot<R>(error)...};
    }

private:
    template <size_t... I> static Values decodeAt(const Array& values, std::index_sequence<I...>) {
        return Values(ValueCoding<R>::decode(values[I])...);
    }
    template <size_t... I> static Values decodeMoving(Array& values, std::index_sequence<I...>) {
        return Values(ValueCoding<R>::decode(std::move(values[I]))...);
    }
    template <class T> static Value slot(const Error& error) {
        if constexpr (std::is_same_v<T, MaybeError>)
            return errorToValue(error);
        else
            return ValueCoding<T>::encode(T{});
    }
};

template <> struct ReplyTraits<OneWay> {
    static std::vector<Param> params() { return {}; }
    static constexpr bool hasErrorSlot = false;
    static std::optional<Array> withError(const Error&) { return std::nullopt; }
};

// The interface method an endpoint stands for.
template <class E> Method methodOf() {
    std::string selector(E::selector);
    if constexpr (E::hasReply)
        return Method::withReply(std::move(selector), E::argumentParams(),
                                 ReplyTraits<typename E::Answer>::params());
    else
        return Method::oneWay(std::move(selector), E::argumentParams());
}

} // namespace platform::tube
