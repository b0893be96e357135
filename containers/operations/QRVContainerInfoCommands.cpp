// Rows 5 to 9 and 22: info values, the record, the default structure and the directory name.
#include "containers/front/QRVClientConnection.h"
#include "containers/service/QRVCommandHandlers.h"
#include "containers/service/QRVReplyContext.h"
#include "containers/operations/QRVContainerInfo.h"

namespace crated::handlers {

using platform::Dictionary;
using platform::Value;

namespace {

// What every row of this file names: the checked user, class, UUID and identifier.
struct ContainerRequest {
    uint32_t userId = 0;
    uint64_t containerClass = 0;
    Value uuid;
    std::string identifier;
};

bool readContainerRequest(const QRVRequest& request, const QRVClientConnection& client,
                          ContainerRequest* out, uint64_t* error) {
    out->containerClass = request.get<QRVRequestNumber>("ContainerClass").value_or(0);
    const uint32_t requested = uint32_t(request.get<QRVRequestNumber>("UserID").value_or(0));
    if (!validateUserId(requested, out->containerClass, client.clientUserId(), &out->userId, error))
        return false;
    out->uuid = request.get<Value>("UUID").value_or(Value());
    out->identifier = request.get<std::string>("Identifier").value_or(std::string());
    return true;
}

} // namespace

QRV_COMMAND_HANDLER(setInfoValue) {
    (void)reply;
    ContainerRequest target;
    if (!readContainerRequest(request, *client, &target, error))
        return;
    QRVContainerInfo::setInfoValue(*client, request.get<Value>("Value").value_or(Value()),
                                   request.get<Value>("Key").value_or(Value()), target.userId,
                                   target.uuid, target.identifier, target.containerClass, true,
                                   error);
}

QRV_COMMAND_HANDLER(infoValue) {
    ContainerRequest target;
    if (!readContainerRequest(request, *client, &target, error))
        return;
    auto value = QRVContainerInfo::infoValueForKey(
        *client, request.get<Value>("Key").value_or(Value()), target.userId, target.uuid,
        target.identifier, target.containerClass, true, error);
    if (value)
        reply->body()["ReplyInfoValue"] = std::move(*value);
}

QRV_COMMAND_HANDLER(containerMetadata) {
    ContainerRequest target;
    if (!readContainerRequest(request, *client, &target, error))
        return;
    auto record = QRVContainerInfo::metadataForUser(
        *client, target.userId, target.uuid, target.identifier, target.containerClass, error);
    if (!record)
        return;
    Dictionary& body = reply->body();
    body["ReplyPath"] = record->url().path();
    body["ReplyTransient"] = record->transient();
    const auto info = record->info();
    if (request.get<bool>("InfoDictRequested").value_or(false) && info)
        body["ReplyInfoDictionary"] = *info;
}

QRV_COMMAND_HANDLER(recreateDefaultStructure) {
    (void)reply;
    ContainerRequest target;
    if (!readContainerRequest(request, *client, &target, error))
        return;
    QRVContainerInfo::recreateDefaultStructureForUser(
        *client, target.userId, target.uuid, target.identifier, target.containerClass, error);
}

QRV_COMMAND_HANDLER(regenerateDirectoryUUID) {
    (void)reply;
    ContainerRequest target;
    if (!readContainerRequest(request, *client, &target, error))
        return;
    QRVContainerInfo::regenerateDirectoryUUIDForUser(
        *client, target.userId, target.uuid, target.identifier, target.containerClass, error);
}

} // namespace crated::handlers
