#include "consent/PRVDSyncSession.h"

#include "consent/PRVDMessageController.h"
#include "consent/PRVDSyncController.h"
#include "consent/PRVLog.h"
#include "consent/sync/PRVDSyncRequestAccessAction.h"
#include "consent/sync/PRVDSyncUpdateAccessAction.h"
#include "platform/dispatch/Semaphore.h"

#include <chrono>

namespace grantd {

namespace {

constexpr auto kAnswerTimeout = std::chrono::seconds(180);
constexpr const char* kMethod = "-[PRVDSyncSession performRequestAccessAction:]";

// Shared by the waiting caller and the two handlers, which may outlive the wait.
struct Wait {
    std::atomic<uint64_t> result{PRVDSyncSession::Unknown};
    platform::dispatch::Semaphore answered{0};
};

// The result an applied update of the phone gives the request; none leaves it as it is.
std::optional<uint64_t> resultForStatus(const PRVDSyncUpdateAccessAction& update) {
    switch (update.updateAccessActionStatus()) {
    case 0:
        PRVSyncLog().fault("An error occured during syncing of PRV privacy state from the companion "
                           "device for '%{public}@' with companion application '%{public}@'.\n Check "
                           "for error messages from grantd or the companion app on the companion "
                           "device.",
                           update.slaveClientIdentifier().value_or("(null)"),
                           update.masterClientIdentifier().value_or("(null)"));
        return PRVDSyncSession::Denied;
    case 1:
        return PRVDSyncSession::Denied;
    case 2:
    case 3:
    // The phone's own setting has been stored too: read it again like an allow or deny.
    case 4:
    case 5:
        return PRVDSyncSession::ReQuery;
    default:
        return std::nullopt;
    }
}

} // namespace

PRVDSyncSession::PRVDSyncSession(const std::shared_ptr<PRVDSyncController>& controller)
    : syncController_(controller) {}

uint64_t PRVDSyncSession::performRequestAccessAction(
    const std::shared_ptr<PRVDSyncRequestAccessAction>& request) {
    if (didSendMessage_.load())
        return Unknown;
    auto controller = syncController_.lock();
    auto messages = controller ? controller->messageController() : nullptr;
    if (!messages) {
        PRVSyncLog().error("%{public}s: Unexpected nil messageController", kMethod);
        return Unknown;
    }
    {
        std::lock_guard lock(mutex_);
        if (syncRequestAccessAction_) {
            PRVSyncLog().error("%{public}s: Attempt enque a RequestAccessAction while one is already "
                               "inflight",
                               kMethod);
            return Denied;
        }
        syncRequestAccessAction_ = request;
    }
    const platform::Dictionary message = request->hopMessageDictionary();
    didSendMessage_.store(true);
    auto wait = std::make_shared<Wait>();
    std::weak_ptr<PRVDSyncController> weak = controller;
    // The wait's address names the request at the sync controller: unlike this session's, it
    // cannot be reused while a handler that might still run holds it.
    const void* key = wait.get();
    controller->setSyncSession(key, request, [wait, weak, key](const PRVDSyncUpdateAccessAction& update) {
        if (auto result = resultForStatus(update))
            wait->result.store(*result);
        if (auto c = weak.lock())
            c->removeAccessDidUpdateHandlerForSession(key);
        wait->answered.signal();
    });
    auto sent = messages->sendMessage(
        message, std::string(kPRVDSyncMessageTypeSlaveAccessRequestForService),
        [wait, weak, key](const std::optional<platform::Error>& error) {
            if (!error)
                return;
            if (auto c = weak.lock())
                c->removeAccessDidUpdateHandlerForSession(key);
            wait->result.store(Denied);
            wait->answered.signal();
        });
    wait->answered.wait(kAnswerTimeout);
    // Answered or given up: nothing waits for the send's result any more.
    if (sent)
        messages->forgetSendHandler(*sent);
    // Read once: a handler that runs after the time-out changes nothing read from here on.
    uint64_t result = wait->result.load();
    if (result == Unknown) {
        controller->removeAccessDidUpdateHandlerForSession(key);
        result = Denied;
    }
    return result;
}

} // namespace grantd
