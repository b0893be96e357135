#pragma once

#include "platform/tube/Endpoint.h"
#include "platform/tube/Selector.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::tube {

// An endpoint whose service hands back a progress object at once and answers later:
//   using MakeGIF = tube::ProgressEndpoint<"remoteGenerateGIFForVideoAtURL:destinationURL:reply:",
//                                          tube::Args<std::string, std::string>,
//                                          tube::Returns<std::optional<std::string>,
//                                          tube::MaybeError>>;
// On the wire the call carries one more argument first, the caller's token for the progress,
// under "progressToken:" + the selector. The service's row returns its progress
// (progressRow); the caller gets a proxy progress that follows it (Proxy::callWithProgress).
// A protocol with such endpoints also lists ProgressUpdate and ProgressCancel, served by
// progressUpdateRow() and progressCancelRow().
inline constexpr std::string_view kProgressTokenKeyword = "progressToken:";

template <size_t N> struct TokenSelectorText { char chars[N]; };

template <Selector S> consteval auto tokenSelectorText() {
    constexpr size_t n = kProgressTokenKeyword.size() + S.view().size() + 1;
    TokenSelectorText<n> text{};
    size_t i = 0;
    for (char c : kProgressTokenKeyword)
        text.chars[i++] = c;
    for (char c : S.view())
        text.chars[i++] = c;
    text.chars[i] = 0;
    return text;
}

template <Selector S> inline constexpr auto kTokenSelectorText = tokenSelectorText<S>();
template <Selector S>
inline constexpr Selector<sizeof(kTokenSelectorText<S>.chars)> kTokenSelector{
    kTokenSelectorText<S>.chars};

template <Selector S, class Arguments, class Answer> struct MakeProgressEndpoint;
template <Selector S, class... A, class... R>
struct MakeProgressEndpoint<S, Args<A...>, Returns<R...>> {
    using type = Endpoint<kTokenSelector<S>, Args<int64_t, A...>, Returns<R...>>;
};

template <Selector S, class Arguments, class Answer>
using ProgressEndpoint = typename MakeProgressEndpoint<S, Arguments, Answer>::type;

// The caller's long poll: answered once the progress under the token has a version past
// `afterVersion` with (version, total units, completed units, cancelled).
using ProgressUpdate =
    Endpoint<"progressUpdateForToken:afterVersion:reply:", Args<int64_t, int64_t>,
             Returns<int64_t, int64_t, int64_t, bool>>;
// The caller cancelled its proxy: the service's progress is cancelled.
using ProgressCancel = Endpoint<"cancelProgressForToken:", Args<int64_t>, OneWay>;

} // namespace platform::tube
