#include "platform/containerclient/ContainerManagerClient.h"

#include "platform/foundation/Value.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "platform/tube/Message.h"

#include <cstdlib>
#include <cstring>

namespace platform::containerclient {

// The container manager's command numbers and keys.
static constexpr uint64_t kCommandSystemGroupPath = 17;
static constexpr const char* kCommandKey = "Command";
static constexpr const char* kGroupIdentifierKey = "GroupIdentifier";
static constexpr const char* kReplyErrorKey = "ReplyError";
static constexpr const char* kReplyPathKey = "ReplyPath";

static void setError(uint64_t* error, uint64_t code) {
    if (error)
        *error = code;
}

// One request on a connection of its own; the reply body, or none with *error set.
static std::optional<Dictionary> request(Dictionary message, uint64_t* error) {
    auto connection = tube::Connection::create(kContainerManagerServiceName);
    connection->setEventHandler([](const tube::Event&) {});
    connection->resume();
    tube::Event event = connection->sendWithReplySync(std::move(message));
    connection->cancel();
    if (event.isError()) {
        setError(error, kContainerErrorNoReply);
        return std::nullopt;
    }
    Dictionary body = event.message().body();
    const uint64_t code = getOr<uint64_t>(body, kReplyErrorKey, kContainerErrorNoReply);
    if (code != kContainerErrorSuccess) {
        setError(error, code);
        return std::nullopt;
    }
    return body;
}

char* container_system_group_path_for_identifier(void*, const char* identifier, uint64_t* error) {
    if (!identifier) {
        setError(error, kContainerErrorInvalidArguments);
        return nullptr;
    }
    auto body = request({{kCommandKey, kCommandSystemGroupPath},
                         {kGroupIdentifierKey, std::string(identifier)}},
                        error);
    if (!body)
        return nullptr;
    const std::string* path = get<std::string>(*body, kReplyPathKey);
    if (!path) {
        setError(error, kContainerErrorNoReply);
        return nullptr;
    }
    setError(error, kContainerErrorSuccess);
    return ::strdup(path->c_str());
}

} // namespace platform::containerclient
