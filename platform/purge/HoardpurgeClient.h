#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform::purge {

// The purge service's side of one registration: each call connects to the registration's
// service, sends one request and waits for its reply. An owner that is gone, or that refuses
// the caller, gives the connection's error ("connection invalid").
class HoardpurgeClient {
public:
    explicit HoardpurgeClient(std::string serviceName) : serviceName_(std::move(serviceName)) {}

    // The operation info the purge service sends: urgency, and volume and amount when given.
    static Dictionary operationInfo(int64_t urgency, const std::optional<std::string>& volume,
                                    std::optional<int64_t> amount = std::nullopt);

    Result<Dictionary> purgeable(int64_t urgency, const std::optional<std::string>& volume) const;
    Result<Dictionary> purge(int64_t urgency, const std::optional<std::string>& volume,
                             int64_t amount) const;
    Result<Dictionary> cancel() const;
    // Any one operation by name, with its info as it is.
    Result<Dictionary> operation(const std::string& name, Value info) const;
    // Returns once the owner has been handed the info.
    Status notify(const Dictionary& info) const;
    // The request dictionary as it is; the reply as the owner answered it.
    Result<Dictionary> send(Dictionary request) const;

private:
    std::string serviceName_;
};

} // namespace platform::purge
