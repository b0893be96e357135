#pragma once

#include "keybag/service/LVOperation.h"
#include "platform/tube/ValueCoding.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

// Calls an operation's work as the service would once the entitlement, the secrets and the
// queue are settled, and records its one answer: the values before the error as the wire
// carries them, and the error's code (0: none).
namespace lockvaultd::testing {

struct OperationResult {
    platform::Array values;
    int error = 12345; // not answered
    int answers = 0;
};

inline LVSecret secretOf(const std::string& text) {
    return LVSecret{text.empty() ? nullptr : reinterpret_cast<const uint8_t*>(text.data()),
                    uint32_t(text.size())};
}

template <class Reply> struct ReplyRecorder;
template <class... R> struct ReplyRecorder<platform::tube::OnceReply<R...>> {
    static platform::tube::OnceReply<R...> into(const std::shared_ptr<OperationResult>& out) {
        return platform::tube::OnceReply<R...>("operation", [out](R... values) {
            ++out->answers;
            out->values.clear();
            out->error = 0;
            (record(*out, values), ...);
        });
    }
    template <class T> static void record(OperationResult& out, const T& value) {
        if constexpr (std::is_same_v<T, platform::tube::MaybeError>)
            out.error = value ? int(value->code()) : 0;
        else
            out.values.push_back(platform::tube::ValueCoding<T>::encode(value));
    }
};

template <class F> struct OperationTraits;
template <class... P> struct OperationTraits<void (*)(const LVCaller&, P...)> {
    using Reply = std::decay_t<std::tuple_element_t<sizeof...(P) - 1, std::tuple<P...>>>;
};

// The work answers before it returns when it runs on its own queue.
template <class F, class... A>
OperationResult runOperation(F work, const LVCaller& caller, A&&... arguments) {
    auto out = std::make_shared<OperationResult>();
    using Reply = typename OperationTraits<F>::Reply;
    work(caller, std::forward<A>(arguments)..., ReplyRecorder<Reply>::into(out));
    EXPECT_EQ(out->answers, 1);
    return *out;
}

} // namespace lockvaultd::testing
