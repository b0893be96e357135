#include "containers/operations/QRVContainerDeletion.h"

#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVException.h"
#include "containers/front/QRVLog.h"
#include "containers/operations/QRVReplace.h"

#include <algorithm>

namespace crated {

using platform::Array;
using platform::Value;

namespace {

// A wipe that names no identifier.
constexpr uint64_t kQRVErrorNilIdentifier = 18;

bool entitledToWipe(const QRVClientConnection& client, const std::string& identifier) {
    const auto& identifiers = client.entitledWipeIdentifiers();
    return identifiers &&
           std::find(identifiers->begin(), identifiers->end(), identifier) != identifiers->end();
}

// Whether the caller may wipe the container; the code it fails with, else 1.
uint64_t wipePermission(const QRVClientConnection& client, uint32_t userId,
                        const std::string& identifier, QRVContainerContentClass containerClass) {
    if (client.allowOtherIdLookup())
        return kQRVErrorCodeSuccess;
    if (containerClass != kQRVContainerClassDataAddonKitPlugin) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Can't wipe container with of type: %llu, identifier: %@, userId: %u",
               static_cast<unsigned long long>(containerClass), identifier, userId);
        return kQRVErrorInvalidArguments;
    }
    if (entitledToWipe(client, identifier))
        return kQRVErrorCodeSuccess;
    QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
           "Not entitled to wipe container with identifier: %@", identifier);
    return kQRVErrorNotEntitled;
}

uint64_t wipe(QRVClientConnection& client, uint32_t userId, const Value& identifier,
              QRVContainerContentClass containerClass) {
    if (!identifier.isString()) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Can't wipe container with nil identifier: %@, userId: %u", identifier, userId);
        return kQRVErrorNilIdentifier;
    }
    if (!QRVIsPerUserClass(containerClass)) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Can't wipe container non-data container of type: %llu, identifier: %@, userId: %u",
               static_cast<unsigned long long>(containerClass), identifier, userId);
        return kQRVErrorInvalidArguments;
    }
    if (uint64_t code = wipePermission(client, userId, identifier.asString(), containerClass);
        code != kQRVErrorCodeSuccess)
        return code;
    // The caller has been checked above; the daemon's own connection may name any identifier.
    QRVClientConnection& daemon = *QRVClientConnection::sharedClientConnection();
    uint64_t code = kQRVErrorCodeSuccess;
    auto existing = daemon.createOrLookupContainerForUser(userId, identifier, false, containerClass,
                                                          false, true, &code);
    if (!existing) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to lookup existing container to wipe-identifier: %@", identifier);
        return code;
    }
    auto fresh = daemon.createOrLookupContainerForUser(userId, identifier, true, containerClass,
                                                       true, true, &code);
    if (!fresh) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to create transient container for wipe-identifier: %@", identifier);
        return code;
    }
    QRVReplace::replaceContainer(daemon, Value(existing->uuid()), Value(fresh->uuid()), userId,
                                 userId, identifier.asString(), identifier.asString(),
                                 containerClass, containerClass, true, true, &code);
    if (code != kQRVErrorCodeSuccess)
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed replace operation during delete all content");
    return code;
}

} // namespace

void QRVContainerDeletion::deleteContainerForUser(QRVClientConnection& client, uint32_t userId,
                                                  const Value& identifier,
                                                  QRVContainerContentClass containerClass,
                                                  bool transient, uint64_t* error) {
    uint64_t code = kQRVErrorCodeSuccess;
    auto record = client.createOrLookupContainerForUser(userId, identifier, false, containerClass,
                                                        transient, true, &code);
    if (record) {
        client.stageForDeleteContainersWithUsers(
            Array{Value(record->uid())}, Array{Value(record->uuid())},
            Array{Value(record->identifier())}, Array{Value(record->containerClass())}, true,
            &code);
    } else {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to lookup existing container to delete-identifier: %@, class: %ld, "
               "transient: %d",
               identifier, static_cast<int64_t>(containerClass), int(transient));
    }
    if (error)
        *error = code;
}

void QRVContainerDeletion::deleteDataContainerContentForUser(
    QRVClientConnection& client, uint32_t userId, const Value& identifier,
    QRVContainerContentClass containerClass, uint64_t* error) {
    uint64_t code = kQRVErrorCodeSuccess;
    try {
        code = wipe(client, userId, identifier, containerClass);
    } catch (...) {
        code = QRVErrorCodeOf(QRVErrorForCurrentException(QRV_SITE));
    }
    if (error)
        *error = code;
}

} // namespace crated
