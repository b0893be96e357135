#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/tube/Listener.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::tube {
class Message;
struct Caller;
} // namespace platform::tube

namespace platform::purge {

// One owner's purge service: a dictionary service of the registration's name. Each request
// is handed to the owner as it came and its answer sent back; a notification is handed over
// and acknowledged with an empty reply. A caller lacking any of the required entitlements is
// refused (and sees "connection invalid") before the owner sees anything. Connections are
// served side by side, so a cancel reaches an owner busy with a purge.
class HoardpurgeRegistration : public tube::ListenerDelegate,
                               public std::enable_shared_from_this<HoardpurgeRegistration> {
public:
    using RequestHandler = std::function<Dictionary(const Dictionary& request)>;
    using NotificationHandler = std::function<void(const Dictionary& info)>;

    static Result<std::shared_ptr<HoardpurgeRegistration>>
    start(std::string name, std::vector<std::string> requiredEntitlements, RequestHandler requests,
          NotificationHandler notifications);
    ~HoardpurgeRegistration() override;

    const std::string& name() const { return name_; }
    const std::vector<std::string>& requiredEntitlements() const { return entitlements_; }

    bool shouldAcceptNewConnection(tube::Listener& listener,
                                   const std::shared_ptr<tube::Connection>& connection) override;

private:
    HoardpurgeRegistration(std::string name, std::vector<std::string> entitlements,
                           RequestHandler requests, NotificationHandler notifications);
    const std::string* missingEntitlement(const tube::Caller& caller) const;
    void answer(const tube::Message& message) const;

    const std::string name_;
    const std::vector<std::string> entitlements_;
    const RequestHandler requests_;
    const NotificationHandler notifications_;
    std::shared_ptr<tube::Listener> listener_;
};

} // namespace platform::purge
