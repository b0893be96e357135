#include "platform/termination/ExternalService.h"

#include "platform/foundation/Error.h"
#include "platform/svcmgr/ControlClient.h"

#include <cerrno>
#include <string>

namespace platform::termination {

static int errnoOf(const Error& error) {
    return error.code() > 0 && error.code() < 4096 ? int(error.code()) : EIO;
}

static int removeExternalService(const std::string& identifier, const std::string& version) {
    if (identifier.empty())
        return EINVAL;
    auto control = svcmgr::ControlClient::connect();
    if (!control)
        return errnoOf(control.error());
    auto reply = control->call(svcmgr::protocol::Op::RemoveExternalService,
                               Dictionary{{svcmgr::protocol::kNameKey, identifier},
                                          {svcmgr::protocol::kValueKey, version}});
    return reply ? 0 : errnoOf(reply.error());
}

// One worker for every removal: each blocks on its round trip, so a burst of them waits its
// turn (and reaches svcmgr in the order asked) instead of taking a thread apiece.
static const std::shared_ptr<dispatch::Queue>& removalQueue() {
    static auto* queue = new std::shared_ptr<dispatch::Queue>(
        dispatch::Queue::serial("com.velbin.termination.external-service"));
    return *queue;
}

void svcmgr_remove_external_service(const char* identifier, const char* version,
                                    const std::shared_ptr<dispatch::Queue>& queue,
                                    std::function<void(int errnum)> completion) {
    // The round trip blocks; the caller's queue only gets the answer.
    removalQueue()->async([identifier = std::string(identifier ? identifier : ""),
                           version = std::string(version ? version : ""), queue,
                           completion = std::move(completion)]() mutable {
        int errnum = removeExternalService(identifier, version);
        if (!completion)
            return;
        if (!queue) {
            completion(errnum);
            return;
        }
        queue->async([completion = std::move(completion), errnum] { completion(errnum); });
    });
}

} // namespace platform::termination
