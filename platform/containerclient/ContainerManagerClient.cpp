/*
 * Sends requests to the container manager and turns its replies into values and error codes. The
 * calls build a dictionary and hand it to sendCommand, which opens a connection, waits for the
 * reply and reduces it to a body or an error. They block the calling thread, except the data
 * protection call, which does its waiting on the library's serial queue. Callers then pick their
 * own key out of the body, and a missing key is an error even when the command itself succeeded.
 */
#include "platform/containerclient/ContainerManagerClient.h"

#include "platform/containerclient/QRVContainer.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Value.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "platform/tube/Message.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace platform::containerclient {

// The container manager's command numbers and keys.
static constexpr uint64_t kCommandGroupIdentifiers = 14;
static constexpr uint64_t kCommandSystemGroupPath = 17;
static constexpr uint64_t kCommandSetCodeSigningInfo = 18;
static constexpr uint64_t kCommandCopyCodeSigningInfo = 19;
static constexpr uint64_t kCommandSetDataProtection = 21;
// Used only to choose the UserID of the group identifiers request; the class number itself is not
// sent.
static constexpr uint64_t kAppGroupClass = 7;
static constexpr const char* kCommandKey = "Command";
static constexpr const char* kGroupIdentifierKey = "GroupIdentifier";
static constexpr const char* kReplyErrorKey = "ReplyError";
static constexpr const char* kReplyPathKey = "ReplyPath";

// Callers may pass a null pointer when they don't need the code.
static void setError(uint64_t* error, uint64_t code) {
    if (error)
        *error = code;
}

// Unset while it holds the sentinel.
static constexpr uint64_t kNoDataContainerUser = ~uint64_t(0);
// The sentinel is all ones rather than 0 because 0 is a real user id, the superuser's. Atomic, as
// requests may be built on several threads.
static std::atomic<uint64_t> dataContainerUserId{kNoDataContainerUser};

void setDataContainerUserId(uint64_t userId) { dataContainerUserId.store(userId); }

// Bundle classes ignore the configured user. For the others, after setDataContainerUserId(501) the
// result is 501; with nothing set it is the effective user at the moment of the call.
uint64_t userIdForContainerClass(uint64_t containerClass) {
    if (QRVContainer::isBundleClass(containerClass))
        return kContainerBundleOwnerUserId;
    const uint64_t named = dataContainerUserId.load();
    return named != kNoDataContainerUser ? named : uint64_t(::geteuid());
}

// Blocks until the reply or an error event arrives. When error is not null it is written on every
// path, with success stored as 1, so a caller should test the returned optional rather than
// compare the code with zero.
std::optional<Dictionary> sendCommand(Dictionary message, uint64_t* error) {
    auto connection = tube::Connection::create(kContainerManagerServiceName);
    // The reply is returned by sendWithReplySync, so events delivered to the handler are ignored.
    connection->setEventHandler([](const tube::Event&) {});
    connection->resume();
    tube::Event event = connection->sendWithReplySync(std::move(message));
    connection->cancel();
    if (event.isError()) {
        setError(error, kContainerErrorNoReply);
        return std::nullopt;
    }
    Dictionary body = event.message().body();
    // A reply without an error code counts as no usable reply, not as success.
    const uint64_t code = getOr<uint64_t>(body, kReplyErrorKey, kContainerErrorNoReply);
    if (code != kContainerErrorSuccess) {
        setError(error, code);
        return std::nullopt;
    }
    setError(error, kContainerErrorSuccess);
    return body;
}

const std::shared_ptr<dispatch::Queue>& containerClientQueue() {
    // The queue's shared pointer is never destroyed, so work still pending at exit does not find
    // it gone. The static's initialization is thread-safe.
    static const auto* queue = new std::shared_ptr<dispatch::Queue>(dispatch::Queue::serial("com.velbin.containerclient"));
    return *queue;
}

void container_set_data_protection_for_current_user(uint64_t containerClass, const char* identifier,
                                                    int32_t dataProtectionClass, bool userBundle,
                                                    bool retryIfLocked,
                                                    std::function<void(uint64_t code)> completion) {
    // The request is completed on the caller's thread: the user id is resolved now, not when the
    // queue gets to it, and the identifier is copied, so the caller's pointer need not outlive the
    // call.
    Dictionary request{{"Command", kCommandSetDataProtection},
                       {"ContainerClass", containerClass},
                       {"UserID", userIdForContainerClass(containerClass)},
                       {"DataProtectionClass", int64_t(dataProtectionClass)},
                       {"IsThirdParty", userBundle},
                       {"RetryIfLocked", retryIfLocked}};
    // A null identifier is not an error here, unlike in the other calls; the request just goes out
    // without that key.
    if (identifier)
        request["Identifier"] = std::string(identifier);
    // Each request waits for its reply on the serial queue, so a slow reply or a slow completion
    // delays the ones behind it. The lambda is mutable so that the request can be moved out.
    containerClientQueue()->async([request = std::move(request), completion = std::move(completion)]() mutable {
        // sendCommand replaces this with the real outcome, which is all the completion gets; the
        // reply body is dropped.
        uint64_t code = kContainerErrorNoReply;
        sendCommand(std::move(request), &code);
        if (completion)
            completion(code);
    });
}

char* container_system_group_path_for_identifier(void*, const char* identifier, uint64_t* error) {
    if (!identifier) {
        setError(error, kContainerErrorInvalidArguments);
        return nullptr;
    }
    auto body = sendCommand({{kCommandKey, kCommandSystemGroupPath},
                             {kGroupIdentifierKey, std::string(identifier)}},
                            error);
    if (!body)
        return nullptr;
    // Points into body, so the string is copied before body goes out of scope. It is null if the
    // reply has no such key or holds another type.
    const std::string* path = get<std::string>(*body, kReplyPathKey);
    if (!path) {
        setError(error, kContainerErrorNoReply);
        return nullptr;
    }
    setError(error, kContainerErrorSuccess);
    return ::strdup(path->c_str());
}

std::optional<Value> container_group_container_identifiers_for_current_user(
    const char* identifier, uint64_t* error) {
    if (!identifier) {
        setError(error, kContainerErrorInvalidArguments);
        return std::nullopt;
    }
    auto body = sendCommand({{kCommandKey, kCommandGroupIdentifiers},
                             {"Identifier", std::string(identifier)},
                             {"UserID", userIdForContainerClass(kAppGroupClass)}},
                            error);
    if (!body)
        return std::nullopt;
    auto it = body->find("ReplyGroupIdentifiersArray");
    if (it == body->end()) {
        // sendCommand has already stored success, so the code must be overwritten before returning
        // nothing.
        setError(error, kContainerErrorNoReply);
        return std::nullopt;
    }
    return it->second;
}

// Returns the code directly instead of through a pointer; the reply body carries nothing the
// caller needs.
uint64_t container_set_code_signing_info_for_identifier(const char* identifier,
                                                        const Dictionary& info,
                                                        const Dictionary& options) {
    if (!identifier)
        return kContainerErrorInvalidArguments;
    uint64_t code = kContainerErrorNoReply;
    sendCommand({{kCommandKey, kCommandSetCodeSigningInfo},
                 {"Identifier", std::string(identifier)},
                 {"CodeSigningInfo", info},
                 {"OptionsDictionary", options}},
                &code);
    return code;
}

std::optional<Value> container_copy_code_signing_info_for_identifier(const char* identifier,
                                                                     uint64_t* error) {
    if (!identifier) {
        setError(error, kContainerErrorInvalidArguments);
        return std::nullopt;
    }
    auto body = sendCommand({{kCommandKey, kCommandCopyCodeSigningInfo},
                             {"Identifier", std::string(identifier)}},
                            error);
    if (!body)
        return std::nullopt;
    auto it = body->find("ReplyInfoDictionary");
    if (it == body->end()) {
        // A successful reply without the dictionary means no record is stored, hence not-found
        // here where the group identifiers call reports no usable reply.
        setError(error, kContainerErrorNotFound);
        return std::nullopt;
    }
    return it->second;
}

} // namespace platform::containerclient
