#include "containers/service/QRVCommandHandlers.h"

#include "containers/codesigning/QRVCodeSigningMapping.h"
#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVLog.h"
#include "containers/service/QRVReplyContext.h"
#include "containers/operations/QRVGroupManager.h"
#include "containers/storage/QRVWhitelist.h"

#include <algorithm>

namespace crated::handlers {

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// A system group of the platform whose refusal is routine, so it is not logged.
constexpr const char* kQRVQuietSystemGroupIdentifier = "systemgroup.com.velbin.sharedpasteboard";

// The request's "UserID" passed through validateUserId with the class.
bool checkedUser(const QRVRequest& request, uint64_t containerClass,
                 const QRVClientConnection& client, uint32_t* userId, uint64_t* error) {
    const uint32_t requested = uint32_t(request.get<QRVRequestNumber>("UserID").value_or(0));
    return validateUserId(requested, containerClass, client.clientUserId(), userId, error);
}

void replyPath(const std::shared_ptr<QRVReplyContext>& reply,
               const std::shared_ptr<QRVMetadata>& record) {
    if (record)
        reply->body()["ReplyPath"] = record->url().path();
}

Array stringArray(const Value& list) {
    Array strings;
    if (!list.isArray())
        return strings;
    for (const Value& element : list.asArray()) {
        if (element.isString())
            strings.push_back(element);
    }
    return strings;
}

uint64_t numberOrZero(const Value& value) {
    return value.isInteger() ? value.asUInt() : 0;
}

void failWith(uint64_t* error, int64_t code) {
    *error = static_cast<uint64_t>(code);
}

} // namespace

QRV_COMMAND_HANDLER(createOrLookupContainer) {
    // Made once: the request is read by std::string, and this key is too long to be made
    // without an allocation on every look-up.
    static const std::string kCreateIfNecessaryKey = "CreateIfNecessary";
    const uint64_t containerClass = request.get<QRVRequestNumber>("ContainerClass").value_or(0);
    uint32_t userId = 0;
    if (!checkedUser(request, containerClass, *client, &userId, error))
        return;
    auto record = client->createOrLookupContainerForUser(
        userId, requestIdentifierOrClientId(request, *client),
        request.get<bool>(kCreateIfNecessaryKey).value_or(false), containerClass,
        request.get<bool>("Transient").value_or(false), true, error);
    if (!record)
        return;
    Dictionary& body = reply->body();
    // These and "ReplyError", without growing the entries one by one.
    body.reserve(body.size() + 5);
    body["ReplyUUID"] = record->uuid();
    body["ReplyExisted"] = record->existed();
    body["ReplyPath"] = record->path();
    body["ReplyIdentifier"] = record->identifier();
}

QRV_COMMAND_HANDLER(containersForClass) {
    const uint64_t containerClass = request.get<QRVRequestNumber>("ContainerClass").value_or(0);
    uint32_t userId = 0;
    if (!checkedUser(request, containerClass, *client, &userId, error))
        return;
    auto records = client->containersForUser(userId, containerClass,
                                             request.get<bool>("Transient").value_or(false), error);
    if (!records)
        return;
    Array identifiers;
    Array uuids;
    for (const auto& record : *records) {
        identifiers.push_back(record->identifier());
        uuids.push_back(record->uuid());
    }
    reply->body()["ReplyIdsArray"] = std::move(identifiers);
    reply->body()["ReplyUUIDsArray"] = std::move(uuids);
}

QRV_COMMAND_HANDLER(stageContainerForDelete) {
    (void)reply;
    const Array classes = request.get<Array>("ContainerClassesArray").value_or(Array{});
    const Array uuids = request.get<Array>("UUIDsArray").value_or(Array{});
    Array users;
    if (auto list = request.get<Array>("UserIDsArray")) {
        for (size_t i = 0; i < list->size(); ++i) {
            if (i >= classes.size()) {
                QRVSetErrorCode(error,
                                QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArguments,
                                               nullptr, nullptr, 1,
                                               "No class for the user id at %ld", long(i)));
                return;
            }
            uint32_t userId = 0;
            if (!validateUserId(uint32_t(numberOrZero((*list)[i])), numberOrZero(classes[i]),
                                client->clientUserId(), &userId, error))
                return;
            users.push_back(Value(userId));
        }
    }
    std::optional<Array> identifiers = request.get<Array>("IdentifiersArray");
    if (!identifiers) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Got non-Array input for the identifiers array");
        identifiers.emplace();
    }
    client->stageForDeleteContainersWithUsers(users, uuids, *identifiers, classes, true, error);
}

QRV_COMMAND_HANDLER(deleteContainersOnDeathRow) {
    (void)request;
    (void)error;
    // The completion keeps the reply (and the caller) until the pass has run.
    client->deleteContainersOnDeathRowWithCompletion(
        [reply, client](uint64_t code) { reply->send(code); });
}

QRV_COMMAND_HANDLER(groupContainerPaths) {
    uint32_t userId = 0;
    if (!checkedUser(request, kQRVContainerClassAppGroup, *client, &userId, error))
        return;
    auto paths = QRVGroupManager::defaultManager().groupContainerPathsForUser(
        userId, *client, requestIdentifierOrClientId(request, *client), error);
    if (paths)
        reply->body()["ReplyGroupContainerDict"] = std::move(*paths);
}

QRV_COMMAND_HANDLER(groupContainerIdentifiers) {
    uint32_t userId = 0;
    if (!checkedUser(request, kQRVContainerClassAppGroup, *client, &userId, error))
        return;
    auto identifiers = QRVGroupManager::defaultManager().groupContainerIdentifiersForUser(
        userId, requestIdentifierOrClientId(request, *client), error);
    if (identifiers)
        reply->body()["ReplyGroupIdentifiersArray"] = std::move(*identifiers);
}

QRV_COMMAND_HANDLER(systemContainerPath) {
    const Value identifier = requestIdentifierOrClientId(request, *client);
    if (identifier.isString() && client->clientBundleIdentifier() != identifier.asString() &&
        !client->allowOtherIdLookup() &&
        QRVWhitelist::sharedWhitelist().systemContainerIdIsWellknown(identifier.asString()))
        client->setAllowOtherIdLookup(true);
    replyPath(reply, client->createOrLookupContainerForUser(kQRVSystemContainerUserId, identifier,
                                                            true, kQRVContainerClassDataSystem,
                                                            false, true, error));
}

QRV_COMMAND_HANDLER(systemGroupContainerPaths) {
    auto paths = QRVGroupManager::defaultManager().groupContainerPathsForUser(
        kQRVSystemContainerUserId, *client, requestIdentifierOrClientId(request, *client), error);
    if (paths)
        reply->body()["ReplyGroupContainerDict"] = std::move(*paths);
}

QRV_COMMAND_HANDLER(systemGroupContainerPath) {
    const std::optional<std::string> group = request.get<std::string>("GroupIdentifier");
    const Value identifier = requestIdentifierOrClientId(request, *client);
    Array entitledGroups;
    if (client->clientBundleIdentifier()) {
        if (auto groups =
                QRVCodeSigningMapping::sharedInstance().systemGroupIdentifiersForIdentifier(
                    *client->clientBundleIdentifier()))
            entitledGroups = stringArray(*groups);
    }
    const Value groupValue = group ? Value(*group) : Value();
    std::optional<std::string> path;
    if (group && std::find(entitledGroups.begin(), entitledGroups.end(), groupValue) !=
                     entitledGroups.end()) {
        auto paths = QRVGroupManager::defaultManager().groupContainerPathsForUser(
            kQRVSystemContainerUserId, *client, identifier, error);
        if (paths) {
            auto it = paths->find(*group);
            if (it != paths->end() && it->second.isString())
                path = it->second.asString();
        }
    } else if (group &&
               (QRVWhitelist::sharedWhitelist().systemGroupContainerIdIsWellknown(*group) ||
                client->allowGroupIdLookup())) {
        client->setAllowGroupIdLookup(true);
        auto record = client->createOrLookupContainerForUser(kQRVSystemContainerUserId, groupValue,
                                                             true, kQRVContainerClassSystemGroup,
                                                             false, true, error);
        if (record)
            path = record->url().path();
    } else {
        if (group != kQRVQuietSystemGroupIdentifier) {
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "%@ is not entitled for system group identifier: %@.  Only entitled for: %@",
                   client->clientBundleIdentifier(), groupValue, Value(entitledGroups));
        }
        failWith(error, kQRVErrorNotEntitled);
        return;
    }
    if (path) {
        reply->body()["ReplyPath"] = *path;
        return;
    }
    QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
           "Did not find system group container with identifier: %@ for %@", groupValue,
           identifier);
    failWith(error, kQRVErrorNotFound);
}

QRV_COMMAND_HANDLER(processCodeSigningInfo) {
    (void)reply;
    (void)client;
    const Value identifier = requestIdentifierOrNone(request);
    const std::optional<Dictionary> options = request.get<Dictionary>("OptionsDictionary");
    *error = QRVCodeSigningMapping::sharedInstance().processCodeSigningInfo(
        request.get<Value>("CodeSigningInfo").value_or(Value()), identifier,
        options ? Value(*options) : Value());
}

QRV_COMMAND_HANDLER(getCodeSigningInfo) {
    (void)client;
    const Value identifier = requestIdentifierOrNone(request);
    auto info = QRVCodeSigningMapping::sharedInstance().getCodeSigningInfoForIdentifier(identifier);
    if (!info || !info->isDictionary()) {
        failWith(error, kQRVErrorNotFound);
        return;
    }
    reply->body()["ReplyInfoDictionary"] = std::move(*info);
}

QRV_COMMAND_HANDLER(invalidateCodeSigningInfo) {
    (void)request;
    (void)reply;
    (void)client;
    *error = QRVCodeSigningMapping::sharedInstance()
                 .invalidateCodeSigningInfoForAppsWithoutBundleContainer();
}

} // namespace crated::handlers
