/*
 * Sends crated the commands that stage a container, list a class or swap one container for
 * another. A container staged by temporaryContainerWithContentClass becomes live through
 * replaceContainer, which then refreshes its record; QRVContainer's wipe runs the two back to
 * back. The manager keeps no state between calls, so each result rests on crated's replies alone.
 */
#include "platform/containerclient/QRVContainerManager.h"

#include "platform/containerclient/ContainerManagerClient.h"

namespace platform::containerclient {

static constexpr uint64_t kCommandCreateOrLookup = 0;
static constexpr uint64_t kCommandContainersForClass = 1;
static constexpr uint64_t kCommandReplace = 2;

QRVContainerManager& QRVContainerManager::defaultManager() {
    // Allocated once and never deleted, so it can still be used while other static objects are
    // being destroyed. The language makes the first call thread-safe.
    static QRVContainerManager* manager = new QRVContainerManager();
    return *manager;
}

std::shared_ptr<QRVContainer>
QRVContainerManager::temporaryContainerWithContentClass(uint64_t containerClass,
                                                        const std::string& identifier,
                                                        bool* existed, Error* error) {
    uint64_t code = kContainerErrorNoReply;
    // The command is the one for a plain lookup; "Transient" together with forced creation is what
    // asks for a staged container.
    auto body = sendCommand({{"Command", kCommandCreateOrLookup},
                             {"ContainerClass", containerClass},
                             {"UserID", userIdForContainerClass(containerClass)},
                             {"Identifier", identifier},
                             {"CreateIfNecessary", true},
                             {"Transient", true}},
                            &code);
    if (!body) {
        setError(error, QRVError(code));
        return nullptr;
    }
    if (existed)
        *existed = getOr<bool>(*body, "ReplyExisted", false);
    // Built from this one reply, without the metadata read that containerWithIdentifier makes. The
    // identifier in the reply wins over the one asked for, so later commands use crated's own name
    // for the container.
    QRVContainer::Record record{containerClass,
                                getOr<std::string>(*body, "ReplyIdentifier", identifier),
                                body->count("ReplyUUID") ? body->at("ReplyUUID") : Value(),
                                userIdForContainerClass(containerClass),
                                getOr<std::string>(*body, "ReplyPath", std::string()),
                                true};
    return std::make_shared<QRVContainer>(std::move(record));
}

std::optional<std::vector<std::shared_ptr<QRVContainer>>>
QRVContainerManager::containersWithClass(uint64_t containerClass, Error* error) {
    uint64_t code = kContainerErrorNoReply;
    auto body = sendCommand({{"Command", kCommandContainersForClass},
                             {"ContainerClass", containerClass},
                             {"UserID", userIdForContainerClass(containerClass)}},
                            &code);
    if (!body) {
        setError(error, QRVError(code));
        return std::nullopt;
    }
    // The two arrays run in parallel: entry i of both describes one container.
    const Array* identifiers = get<Array>(*body, "ReplyIdsArray");
    const Array* uuids = get<Array>(*body, "ReplyUUIDsArray");
    std::vector<std::shared_ptr<QRVContainer>> containers;
    // A reply lacking either array counts as an empty listing; nullopt is kept for a failed
    // command.
    if (!identifiers || !uuids)
        return containers;
    // The shorter array sets the bound, so three identifiers and two UUIDs give at most two
    // containers. Each entry with a string identifier costs one more command to crated.
    for (size_t i = 0; i < identifiers->size() && i < uuids->size(); ++i) {
        if (!(*identifiers)[i].isString())
            continue;
        // One that went away since the listing is left out.
        if (auto container = QRVContainer::containerWithUUID(
                containerClass, (*identifiers)[i].asString(), (*uuids)[i], nullptr))
            containers.push_back(std::move(container));
    }
    return containers;
}

// The completion runs only after a successful replace, on the calling thread and before the
// return. A failure is told through the result and error alone.
bool QRVContainerManager::replaceContainer(const std::shared_ptr<QRVContainer>& existing,
                                           const std::shared_ptr<QRVContainer>& replacement,
                                           Error* error, const QRVCompletion& completion) {
    if (!replacement) {
        setError(error, QRVError(kContainerErrorInvalidArguments));
        return false;
    }
    Dictionary request{{"Command", kCommandReplace},
                       {"NewContainerClass", replacement->containerClass()},
                       {"NewContainerUserID", replacement->userId()},
                       {"NewContainerUUID", replacement->uuid()},
                       {"NewIdentifier", replacement->identifier()}};
    // The four "Old" keys go in together or not at all, so a request never names half of an old
    // container.
    if (existing) {
        request["OldContainerClass"] = existing->containerClass();
        request["OldContainerUserID"] = existing->userId();
        request["OldContainerUUID"] = existing->uuid();
        request["OldIdentifier"] = existing->identifier();
    }
    uint64_t code = kContainerErrorNoReply;
    sendCommand(std::move(request), &code);
    if (code != kContainerErrorSuccess) {
        setError(error, QRVError(code));
        return false;
    }
    // Now live: its place and state are crated's again.
    if (auto live = QRVContainer::containerWithUUID(replacement->containerClass(),
                                                    replacement->identifier(),
                                                    replacement->uuid(), nullptr))
        replacement->setRecord(live->record());
    // crated stages the old container for removal within the replace.
    if (completion)
        completion(std::nullopt);
    // The replace alone decides the result: if the metadata read after it failed, the replacement
    // merely keeps its earlier record. The record of `existing` is not touched, which is why a
    // wipe assigns its own afterwards.
    return true;
}

} // namespace platform::containerclient
