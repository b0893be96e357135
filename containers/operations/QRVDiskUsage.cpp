/*
 * Works out how many bytes a container takes on disk and, for bundle classes, keeps the figure
 * among the container's info values so that later calls can skip the measuring. The public method
 * checks its arguments, takes the write lock on the container's UUID, confirms the container
 * through the cache and then tries the stored figure before it measures. Two helpers read and
 * write that figure through the client connection; the error codes they get are logged and not
 * passed on.
 */
#include "containers/operations/QRVDiskUsage.h"

#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVException.h"
#include "containers/front/QRVLocks.h"
#include "containers/front/QRVLog.h"
#include "containers/operations/QRVContainerInfo.h"
#include "containers/storage/QRVContainerCache.h"

namespace crated {

using platform::Value;

namespace {

// uint64_t is unsigned long on some platforms; the cast gives the type that %llu names.
unsigned long long wide(uint64_t value) {
    return static_cast<unsigned long long>(value);
}

std::optional<uint64_t> storedFigure(QRVClientConnection& client, uint32_t userId,
                                     const Value& uuid, const std::string& identifier,
                                     QRVContainerContentClass containerClass) {
    uint64_t code = kQRVErrorCodeSuccess;
    auto value = QRVContainerInfo::infoValueForKey(client, Value(kQRVStaticDiskUsageKey), userId,
                                                   uuid, identifier, containerClass, false, &code);
    // Having no stored value is the normal state before the first measurement, so that code is not
    // logged as an error.
    if (code != kQRVErrorCodeSuccess && code != uint64_t(kQRVErrorNoInfoValue))
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Error looking up info value for userId: %u, identifier: %@, Class: %llu: %llu",
               userId, identifier, wide(containerClass), wide(code));
    // A value of another type counts as no figure, so the caller measures again and overwrites it.
    if (value && value->isInteger())
        return value->asUInt();
    return std::nullopt;
}

void storeFigure(QRVClientConnection& client, uint64_t figure, uint32_t userId, const Value& uuid,
                 const std::string& identifier, QRVContainerContentClass containerClass) {
    uint64_t code = kQRVErrorCodeSuccess;
    QRVContainerInfo::setInfoValue(client, Value(figure), Value(kQRVStaticDiskUsageKey), userId,
                                   uuid, identifier, containerClass, false, &code);
    // A failed store costs a new measurement on the next call; the figure just measured is still
    // returned.
    if (code != kQRVErrorCodeSuccess)
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Error setting info value for userId: %u, identifier: %@, Class: %llu: %llu", userId,
               identifier, wide(containerClass), wide(code));
}

} // namespace

uint64_t QRVDiskUsage::diskUsageForUserId(QRVClientConnection& client, uint32_t userId,
                                          const Value& uuid, const std::string& identifier,
                                          QRVContainerContentClass containerClass,
                                          uint64_t* error) {
    // Checked ahead of the lock because asUuid() below relies on it.
    if (!uuid.isUuid() || !QRVIsValidContainerClass(containerClass)) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Can't act on an invalid object: userId: %u, UUID: %@, Class: %ld", userId, uuid,
               static_cast<int64_t>(containerClass));
        if (error)
            *error = kQRVErrorInvalidArguments;
        return 0;
    }
    // Stays 0 when an exception arrives before the measurement is done.
    uint64_t figure = 0;
    try {
        const std::string uuidString = uuid.asUuid().string();
        // Held from the look-up to the store, so of two calls for the same new bundle UUID the
        // second waits and finds the first one's figure.
        QRVIdentifierLock lock(uuidString, QRVLockMode::Write);
        auto record = QRVContainerCache::sharedInstance().containerForUser(userId, containerClass,
                                                                           identifier, uuidString);
        if (!record) {
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "No Container with userId: %u UUID: %@, identifier: %@, Class: %ld", userId,
                   uuidString, identifier, static_cast<int64_t>(containerClass));
            if (error)
                *error = kQRVErrorNotFound;
            return 0;
        }
        const bool bundle = QRVIsBundleClass(containerClass);
        // The stored figure is not compared with the disk: if 4096 was stored and the directory
        // has grown to 8192, the answer remains 4096 for as long as the info value exists.
        if (bundle) {
            if (auto stored = storedFigure(client, userId, uuid, identifier, containerClass))
                return *stored;
        }
        figure = QRVFileManager::defaultManager().diskUsageForURL(
            FileURL::fileURLWithPath(record->url().path(), true));
        if (bundle)
            storeFigure(client, figure, userId, uuid, identifier, containerClass);
    } catch (...) {
        QRVSetErrorCode(error, QRVErrorForCurrentException(QRV_SITE));
    }
    return figure;
}

} // namespace crated
