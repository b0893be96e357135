/*
 * Moves an item from one relative path to another inside a system group container on behalf of a
 * client. The command handler passes raw request values to the public entry, which checks their
 * types and turns exceptions into errors; stageChecked then vets the paths, the client's grant and
 * the container's existence, and stageInContainer does the file work under the container's write
 * lock. Failure travels up as a null URL plus an Error, which the entry reduces to a code. Nothing
 * on disk is changed until both ends have been resolved inside the container.
 */
#include "containers/operations/QRVSharedContent.h"

#include "containers/codesigning/QRVCodeSigningMapping.h"
#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVException.h"
#include "containers/front/QRVLocks.h"
#include "containers/service/QRVCommandHandlers.h"
#include "containers/service/QRVReplyContext.h"
#include "containers/storage/QRVContainerCache.h"
#include "containers/storage/QRVPathConfinement.h"
#include "containers/storage/QRVSystemContainerACLs.h"

#include <cerrno>

namespace crated {

using platform::Error;
using platform::Value;

namespace {

// Looks up the client's own bundle identifier in the code signing mapping and wants an exact match
// with one of the listed groups. Anything short of that, such as no bundle identifier, no mapping
// or a value that is not an array, counts as no grant.
bool grantsSystemGroup(const QRVClientConnection& client, const std::string& identifier) {
    if (!client.clientBundleIdentifier())
        return false;
    std::optional<Value> granted =
        QRVCodeSigningMapping::sharedInstance().systemGroupIdentifiersForIdentifier(
            *client.clientBundleIdentifier());
    if (!granted || !granted->isArray())
        return false;
    for (const Value& each : granted->asArray()) {
        // Entries that are not strings are passed over, so one odd entry does not void the rest of
        // the list.
        if (each.isString() && each.asString() == identifier)
            return true;
    }
    return false;
}

// The staging with the container's lock held. The checked items are opened before anything
// is done to them, so a link swapped in later cannot send the ACL walk or the move elsewhere.
FileURL stageInContainer(const std::string& identifier, const FileURL& container,
                         const std::string& sourcePath, const std::string& destPath, Error* error) {
    const FileURL source = container.URLByAppendingPathComponent(sourcePath);
    const FileURL destination = container.URLByAppendingPathComponent(destPath);
    // The container is resolved too, since both confined opens below are given a resolved root
    // along with a resolved item.
    const FileURL realContainer = QRVPathConfinement::realPathForURL(container, container);
    const FileURL realSource = QRVPathConfinement::realPathForURL(source, container);
    Error step;
    std::optional<QRVConfinedItem> sourceItem;
    if (realSource && realContainer)
        sourceItem = QRVConfinedItem::open(realContainer, realSource, &step);
    if (!sourceItem) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidPath, nullptr, nullptr,
                                1, "Invalid source URL %@ for %@ at %@", source.path(), identifier,
                                container.path());
        return {};
    }
    const FileURL realDestination = QRVPathConfinement::realPathForURL(destination, container);
    std::optional<QRVConfinedItem> destinationItem;
    Error destinationStep;
    if (realDestination)
        destinationItem = QRVConfinedItem::open(realContainer, realDestination, &destinationStep);
    // A destination inside the container whose parent is missing is no confinement failure:
    // its move fails below.
    const bool parentMissing = realDestination && !destinationItem &&
                               destinationStep.domain() == platform::kPOSIXErrorDomain &&
                               destinationStep.code() == ENOENT;
    if (!destinationItem && !parentMissing) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidPath, nullptr, nullptr,
                                1, "Invalid dest URL %@ for %@ at %@", destination.path(),
                                identifier, container.path());
        return {};
    }
    const QRVFileManager& files = QRVFileManager::defaultManager();
    // The ACLs are put right at the source, before the move, so the item does not appear at its
    // destination with its old ones. A failure here returns with the item still at its source
    // path.
    if (!standardizeACLsAtURL(files, sourceItem->urlThroughParent(), false, &step)) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorACLFailed, &step, nullptr, 1,
                                "Failed to standardize ACLs for %@ at %@: %@", identifier,
                                source.path(), step);
        return {};
    }
    // With a missing parent there is no destinationItem, so the ENOENT of the open is carried into
    // step as the cause of the failed move. For dest "a/b" without "a" the caller gets
    // kQRVErrorSharedContentMoveFailed, not kQRVErrorInvalidPath.
    if (!destinationItem)
        step = destinationStep;
    if (!destinationItem || !sourceItem->moveTo(*destinationItem, &step)) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorSharedContentMoveFailed, &step,
                                nullptr, 1, "Failed move for %@ from %@ to: %@: %@", identifier,
                                source.path(), destination.path(), step);
        return {};
    }
    return destination;
}

FileURL stageChecked(const QRVClientConnection& client, const std::string& identifier,
                     const std::string& sourcePath, const std::string& destPath, Error* error) {
    if (containsDotDotPathComponents(sourcePath) || containsDotDotPathComponents(destPath)) {
        *error =
            QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArgument, nullptr, nullptr, 1,
                           "Paths can't contain dots. source: %@, dest: %@", sourcePath, destPath);
        return {};
    }
    // The grant is tested before the cache lookup, so a client without it gets the same answer
    // whether or not the container exists.
    if (!grantsSystemGroup(client, identifier)) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorNotEntitled, nullptr, nullptr,
                                1, "%@ not entitled for system group container %@",
                                client.clientBundleIdentifier(), identifier);
        return {};
    }
    Error lookup;
    auto record = QRVContainerCache::sharedInstance().containerForUser(
        kQRVSystemContainerUserId, kQRVContainerClassSystemGroup, identifier, false, &lookup);
    if (!record) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorNotFound, &lookup, nullptr, 1,
                                "System group container with identifier %@ not found: %@",
                                identifier, lookup);
        return {};
    }
    // Keyed by the container's UUID and held until stageInContainer has returned, so no other
    // holder of this lock works on the container between the checks and the move.
    QRVIdentifierLock lock(record->uuid().string(), QRVLockMode::Write);
    return stageInContainer(identifier, FileURL::fileURLWithPath(record->url().path(), true),
                            sourcePath, destPath, error);
}

} // namespace

FileURL QRVSharedContent::stageSharedContentForIdentifier(const QRVClientConnection& client,
                                                          const Value& identifier,
                                                          const Value& sourcePath,
                                                          const Value& destPath, uint64_t* error) {
    Error made;
    FileURL staged;
    try {
        if (!identifier.isString() || !sourcePath.isString() || !destPath.isString()) {
            made = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArguments, nullptr,
                                  nullptr, 1,
                                  "Can't act on invalid input: ID: %@, source: %@, dest: %@",
                                  identifier, sourcePath, destPath);
        } else {
            staged = stageChecked(client, identifier.asString(), sourcePath.asString(),
                                  destPath.asString(), &made);
        }
    } catch (...) {
        // Exceptions end here: they become an ordinary Error, and staged is cleared so that the
        // null test below takes the failure path.
        made = QRVErrorForCurrentException(QRV_SITE);
        staged = {};
    }
    if (staged.isNull())
        QRVSetErrorCode(error, made);
    return staged;
}

namespace handlers {

QRV_COMMAND_HANDLER(stageSharedContent) {
    // A missing key becomes a default Value and is left to the entry's type check instead of being
    // handled here.
    const FileURL staged = QRVSharedContent::stageSharedContentForIdentifier(
        *client, request.get<Value>("Identifier").value_or(Value()),
        request.get<Value>("SourcePath").value_or(Value()),
        request.get<Value>("DestPath").value_or(Value()), error);
    // ReplyPath is set on success only; otherwise the code in error is the answer.
    if (staged)
        reply->body()["ReplyPath"] = staged.path();
}

} // namespace handlers

} // namespace crated
