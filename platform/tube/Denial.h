#pragma once

#include "platform/foundation/Error.h"
#include "platform/tube/ReplyCallback.h"

#include <functional>
#include <optional>
#include <string>

namespace platform::tube {

// A call turned away before its handler ran (the caller lacks the row's entitlement). The
// service's denial handler decides how the caller hears of it; answer once.
class Denial {
public:
    Denial(std::string selector, const char* entitlement, ReplyCallback reply,
           std::function<std::optional<Array>(const Error&)> withError)
        : selector_(std::move(selector)), entitlement_(entitlement), reply_(std::move(reply)),
          withError_(std::move(withError)) {}

    const std::string& selector() const { return selector_; }
    const char* entitlement() const { return entitlement_; }

    // A normal reply: every value at its default and `error` in the error slot. An endpoint
    // without an error slot fails the call with `error` instead.
    void answer(const Error& error) const;
    // The caller's error handler runs with `error`.
    void fail(const Error& error) const { reply_.fail(error); }

    // The error the default denial answers with.
    static Error notEntitledError(const std::string& selector);

private:
    std::string selector_;
    const char* entitlement_;
    ReplyCallback reply_;
    std::function<std::optional<Array>(const Error&)> withError_;
};

} // namespace platform::tube
