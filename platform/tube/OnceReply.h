#pragma once

#include "platform/tube/Endpoint.h"
#include "platform/tube/OnceCallback.h"
#include "platform/tube/ReplyCallback.h"

#include <string>
#include <utility>

namespace platform::tube {

// The typed reply of an exported-interface call: run it once with the reply values. Move-only.
// Dropped unanswered, the caller gets a "reply dropped" error and one line is logged; run
// twice, the second run is logged and sends nothing.
template <class... R> class OnceReply {
public:
    OnceReply() = default;
    // For callers inside the process (and tests): `send` takes the values, `dropped` runs
    // when the reply goes unanswered.
    template <class F>
    OnceReply(std::string name, F send) : once_(std::move(name), std::move(send)) {}
    template <class F, class G>
    OnceReply(std::string name, F send, G dropped)
        : once_(std::move(name), std::move(send), std::move(dropped)) {}

    // The reply to a call that came over a connection. Its own drop answers the caller.
    static OnceReply wire(ReplyCallback raw, std::string selector) {
        const bool wanted = static_cast<bool>(raw);
        OnceReply reply(std::move(selector), [raw = std::move(raw)](R... values) {
            raw(ReplyTraits<Returns<R...>>::encodeMoving(std::move(values)...));
        });
        reply.wanted_ = wanted;
        return reply;
    }

    explicit operator bool() const { return static_cast<bool>(once_); }
    // False when the caller sent the call without a reply handler: whatever it is answered
    // goes nowhere.
    bool wanted() const { return wanted_; }
    void operator()(R... values) { once_(std::move(values)...); }

private:
    OnceCallback<void(R...)> once_;
    bool wanted_ = true;
};

} // namespace platform::tube
