#include "containers/operations/QRVRetryTest.h"

#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVLog.h"
#include "containers/operations/QRVContainerInfo.h"
#include "platform/dispatch/Clock.h"

#include <chrono>
#include <mutex>
#include <unistd.h>

namespace crated {

using platform::Array;
using platform::Value;

namespace {

std::mutex& crashLock() {
    static std::mutex* lock = new std::mutex();
    return *lock;
}

std::function<void()>& crashOverride() {
    static std::function<void()>* crash = new std::function<void()>();
    return *crash;
}

void crash() {
    std::function<void()> override;
    {
        std::lock_guard guard(crashLock());
        override = crashOverride();
    }
    if (override) {
        override();
        return;
    }
    platform::Clock::sleepFor(std::chrono::seconds(2));
    ::_exit(0);
}

// The exits still to come: one fewer than stored, or the request's count the first time.
uint64_t remainingCrashes(const QRVMetadata& record, uint64_t numCrashes) {
    const auto info = record.info();
    if (!info)
        return numCrashes;
    auto it = info->find(kQRVRetryTestCrashCounterKey);
    if (it == info->end() || !it->second.isInteger())
        return numCrashes;
    const uint64_t stored = it->second.asUInt();
    // A stored 0 means the last run finished but its container stayed: done, not 2^64 - 1.
    return stored == 0 ? 0 : stored - 1;
}

uint64_t runRetryTest(uint32_t userId, uint64_t numCrashes) {
    QRVClientConnection& daemon = *QRVClientConnection::sharedClientConnection();
    uint64_t code = kQRVErrorCodeSuccess;
    auto record = daemon.createOrLookupContainerForUser(userId, Value(kQRVRetryTestIdentifier),
                                                        true, kQRVContainerClassDataApplication,
                                                        false, true, &code);
    if (!record) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to create or lookup lookup existing container for retry test: %@",
               kQRVRetryTestIdentifier);
        return code;
    }
    const uint64_t remaining = remainingCrashes(*record, numCrashes);
    QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Crashes Remaining in retry test: %llu",
           static_cast<unsigned long long>(remaining));
    QRVContainerInfo::setInfoValue(daemon, Value(remaining), Value(kQRVRetryTestCrashCounterKey),
                                   userId, Value(record->uuid()), record->identifier(),
                                   kQRVContainerClassDataApplication, true, &code);
    // Without the stored count the next request would start over: never exit then.
    if (code != kQRVErrorCodeSuccess)
        return code;
    if (remaining != 0) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Crashing");
        crash();
        return code;
    }
    daemon.stageForDeleteContainersWithUsers(
        Array{Value(userId)}, Array{Value(record->uuid())}, Array{Value(record->identifier())},
        Array{Value(kQRVContainerClassDataApplication)}, true, &code);
    if (code == kQRVErrorCodeSuccess)
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Returning Successfully");
    else
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Failed to delete retry container at : %@",
               record->url().path());
    return code;
}

} // namespace

void QRVRetryTest::retryTestForUser(QRVClientConnection&, uint32_t userId, uint64_t numCrashes,
                                    uint64_t* error) {
    const uint64_t code = runRetryTest(userId, numCrashes);
    if (error)
        *error = code;
}

void QRVRetryTest::setCrashForTesting(std::function<void()> crash) {
    std::lock_guard guard(crashLock());
    crashOverride() = std::move(crash);
}

} // namespace crated
