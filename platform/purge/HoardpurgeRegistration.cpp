#include "platform/purge/HoardpurgeRegistration.h"

#include "platform/dispatch/Queue.h"
#include "platform/log/Logger.h"
#include "platform/purge/HoardpurgeKeys.h"
#include "platform/tube/Caller.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "platform/tube/Message.h"

namespace platform::purge {

namespace {

const log::Logger& logger() {
    static const log::Logger* l = new log::Logger("com.velbin.hoardpurge", "registration");
    return *l;
}

} // namespace

HoardpurgeRegistration::HoardpurgeRegistration(std::string name,
                                               std::vector<std::string> entitlements,
                                               RequestHandler requests,
                                               NotificationHandler notifications)
    : name_(std::move(name)), entitlements_(std::move(entitlements)),
      requests_(std::move(requests)), notifications_(std::move(notifications)) {}

HoardpurgeRegistration::~HoardpurgeRegistration() {
    if (listener_)
        listener_->cancel();
}

Result<std::shared_ptr<HoardpurgeRegistration>>
HoardpurgeRegistration::start(std::string name, std::vector<std::string> requiredEntitlements,
                              RequestHandler requests, NotificationHandler notifications) {
    if (requiredEntitlements.empty())
        requiredEntitlements.push_back(kHoardpurgeServiceEntitlement);
    std::shared_ptr<HoardpurgeRegistration> registration(
        new HoardpurgeRegistration(std::move(name), std::move(requiredEntitlements),
                                   std::move(requests), std::move(notifications)));
    auto listener = tube::Listener::create(
        registration->name_,
        dispatch::Queue::concurrent("com.velbin.hoardpurge." + registration->name_));
    if (!listener.ok())
        return listener.error();
    registration->listener_ = *listener;
    registration->listener_->setDelegate(registration);
    registration->listener_->resume();
    return registration;
}

const std::string* HoardpurgeRegistration::missingEntitlement(const tube::Caller& caller) const {
    for (const auto& name : entitlements_)
        if (!caller.isEntitled(name.c_str()))
            return &name;
    return nullptr;
}

bool HoardpurgeRegistration::shouldAcceptNewConnection(
    tube::Listener&, const std::shared_ptr<tube::Connection>& connection) {
    auto caller = tube::Caller::of(connection);
    if (const std::string* missing = missingEntitlement(caller)) {
        logger().error(
            "%{public}s: refused pid %d (%{public}s), which lacks the entitlement %{public}s",
            name_, int(caller.pid), caller.signingIdentifier.value_or("unsigned"), *missing);
        return false;
    }
    std::weak_ptr<const HoardpurgeRegistration> weak = shared_from_this();
    connection->setEventHandler([weak](const tube::Event& event) {
        auto self = weak.lock();
        if (self && event.isMessage())
            self->answer(event.message());
    });
    connection->resume();
    return true;
}

void HoardpurgeRegistration::answer(const tube::Message& message) const {
    Dictionary body;
    if (auto info = get<Dictionary>(message.body(), kHoardpurgeNotificationKey)) {
        if (notifications_)
            notifications_(*info);
    } else if (requests_) {
        body = requests_(message.body());
    }
    if (auto reply = message.createReply()) {
        reply->body() = std::move(body);
        message.remoteConnection()->send(*reply);
    }
}

} // namespace platform::purge
