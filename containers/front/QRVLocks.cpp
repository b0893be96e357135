/*
 * Guards identifiers in two stages: a process-wide table admits or holds back a request by its
 * counts, then a record for the identifier sorts out that identifier's own readers and writers.
 * The second wait happens outside the table's mutex, so a blocked identifier does not stall the
 * others. Releasing undoes the counts, frees the record's lock and drops the record with its last
 * user. The all-identifiers lock works on the counts alone and never touches a record. Waiters are
 * split over four condition variables, so each release must signal every group that its change can
 * let in.
 */
#include "containers/front/QRVLocks.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "containers/front/QRVLog.h"

namespace crated {

namespace {

// A reader-writer lock without an owner, so the thread that unlocks need not be the one that
// locked (operations finish on other queues than they start on).
class RecordLock {
public:
    // Readers wait only for an active writer, not for a waiting one, so new readers can still
    // enter ahead of a writer that waits.
    void lock(bool forWriting) {
        std::unique_lock guard(mutex_);
        if (forWriting) {
            released_.wait(guard, [&] { return !writer_ && readers_ == 0; });
            writer_ = true;
            return;
        }
        released_.wait(guard, [&] { return !writer_; });
        ++readers_;
    }

    // The mode is not passed in: a writer is never active together with readers, so writer_ alone
    // tells which kind of hold ends.
    void unlock() {
        std::lock_guard guard(mutex_);
        if (writer_)
            writer_ = false;
        else
            --readers_;
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    int readers_ = 0;
    bool writer_ = false;
};

struct LockRecord {
    RecordLock lock;
    // Counts holders and waiters alike, starting at 1 for the request that makes the record. It
    // keeps the record alive while a thread waits on it outside the table's mutex.
    uint64_t useCount = 1;
    // 0 is free, -1 written, n the number of readers. Atomic because takers change it without
    // holding the table's mutex.
    std::atomic<int32_t> lockState{0};
};

// The process-wide table; every field but a record's lockState changes under mutex.
struct QRVLocks {
    std::mutex mutex;
    std::condition_variable allWriterWait;
    std::condition_variable allReaderWait;
    std::condition_variable identifierWriterWait;
    std::condition_variable identifierReaderWait;
    std::unique_ptr<std::map<std::string, std::unique_ptr<LockRecord>>> identifierToLockMap;
    // Both identifier counts include requests that passed the table's gate but still wait on their
    // record.
    int32_t identifierReaderCount = 0;
    int32_t identifierWriterCount = 0;
    // 0 is free, -1 exclusive, n the number of shared holders of the all-identifiers lock.
    int32_t allReaderWriterState = 0;
};

QRVLocks& gQRVLocks() {
    // Never destroyed, so threads still running while the process exits can go on using the table.
    static QRVLocks* locks = new QRVLocks();
    return *locks;
}

[[noreturn]] void failInvariant(const char* condition) {
    QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Lock invariant broken: %s", condition);
    std::abort();
}

// Always evaluates its condition, unlike assert under NDEBUG; this matters because some conditions
// below also change the lock state.
#define QRV_LOCK_INVARIANT(condition)                                                              \
    do {                                                                                           \
        if (!(condition))                                                                          \
            failInvariant(#condition);                                                             \
    } while (0)

[[noreturn]] void unknownParameterType() {
    QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Unknown parameter type!");
    std::abort();
}

const char* modeName(bool forWriting) {
    return forWriting ? "writing" : "reading";
}

void take_one_lock(const std::string& identifier, bool forWriting) {
    QRVLocks& locks = gQRVLocks();
    LockRecord* record = nullptr;
    {
        std::unique_lock guard(locks.mutex);
        if (forWriting) {
            // An identifier writer needs the all-identifiers lock entirely free, while a reader
            // can share it with shared holders and waits only for an exclusive one.
            locks.identifierWriterWait.wait(guard, [&] { return locks.allReaderWriterState == 0; });
            ++locks.identifierWriterCount;
        } else {
            locks.identifierReaderWait.wait(guard,
                                            [&] { return locks.allReaderWriterState != -1; });
            ++locks.identifierReaderCount;
        }
        if (!locks.identifierToLockMap)
            locks.identifierToLockMap =
                std::make_unique<std::map<std::string, std::unique_ptr<LockRecord>>>();
        std::unique_ptr<LockRecord>& slot = (*locks.identifierToLockMap)[identifier];
        if (slot)
            ++slot->useCount;
        else
            slot = std::make_unique<LockRecord>();
        // The pointer stays valid after the mutex is released: the map holds records by
        // unique_ptr, and the use counted above prevents erasure.
        record = slot.get();
    }
    QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__, "Waiting to lock %@ for %s", identifier,
           modeName(forWriting));
    // Must run without the table's mutex, because the current holder needs that mutex to unlock.
    record->lock.lock(forWriting);
    if (forWriting) {
        int32_t expected = 0;
        QRV_LOCK_INVARIANT(record->lockState.compare_exchange_strong(expected, -1));
    } else {
        // fetch_add returns the value before the addition, so 0 or more means that no writer was
        // marked.
        QRV_LOCK_INVARIANT(record->lockState.fetch_add(1) >= 0);
    }
    QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__, "Got lock on identifier %@", identifier);
}

// Call with the table's mutex held and before the record's lock is freed. Otherwise the next
// writer could find lockState not yet back at 0 and fail its check.
void releaseCounts(QRVLocks& locks, LockRecord& record) {
    if (record.lockState.load() == -1) {
        QRV_LOCK_INVARIANT(locks.allReaderWriterState == 0 && locks.identifierWriterCount > 0);
        record.lockState.store(0);
        if (--locks.identifierWriterCount == 0) {
            // The exclusive lock also needs the identifier readers gone, but shared requests are
            // held back only by writers. If both groups wake, each checks its condition again and
            // the first to get the mutex goes ahead.
            if (locks.identifierReaderCount == 0)
                locks.allWriterWait.notify_one();
            locks.allReaderWait.notify_all();
        }
        return;
    }
    QRV_LOCK_INVARIANT(locks.allReaderWriterState >= 0 && locks.identifierReaderCount > 0);
    record.lockState.fetch_sub(1);
    // Shared all-identifiers requests need no signal here, as identifier readers never block them.
    if (--locks.identifierReaderCount == 0 && locks.identifierWriterCount == 0 &&
        locks.allReaderWriterState == 0)
        locks.allWriterWait.notify_one();
}

// Suppose one reader holds "a" and a writer waits: useCount is 2 and lockState 1. The reader's
// unlock leaves 1 and 0, so the record stays and the writer sets lockState to -1. The writer's own
// unlock brings both to 0 and the record is erased.
void unlock_one_lock(const std::string& identifier) {
    QRVLocks& locks = gQRVLocks();
    std::lock_guard guard(locks.mutex);
    QRV_LOCK_INVARIANT(locks.identifierToLockMap);
    auto found = locks.identifierToLockMap->find(identifier);
    QRV_LOCK_INVARIANT(found != locks.identifierToLockMap->end());
    LockRecord& record = *found->second;
    QRV_LOCK_INVARIANT(record.lockState.load() != 0);
    releaseCounts(locks, record);
    --record.useCount;
    record.lock.unlock();
    QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__, "Unlocked identifier %@", identifier);
    if (record.useCount != 0)
        return;
    QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__, "Destroying lock for identifier %@",
           identifier);
    QRV_LOCK_INVARIANT(record.lockState.load() == 0);
    locks.identifierToLockMap->erase(found);
}

// The strings of an identifier array, each once, in ascending order.
std::vector<std::string> sortedIdentifiers(const platform::Array& identifiers) {
    std::set<std::string> unique;
    for (const platform::Value& identifier : identifiers) {
        if (!identifier.isString())
            unknownParameterType();
        unique.insert(identifier.asString());
    }
    return {unique.begin(), unique.end()};
}

} // namespace

void _lock_identifier(const std::string& identifier, bool forWriting) {
    take_one_lock(identifier, forWriting);
}

void _lock_identifier(const std::vector<std::string>& identifiers, bool forWriting) {
    // Ordering covers just this one call; a caller that nests calls must keep the ascending order
    // itself. An empty list takes nothing.
    std::set<std::string> unique(identifiers.begin(), identifiers.end());
    for (const std::string& identifier : unique)
        take_one_lock(identifier, forWriting);
}

void _lock_identifier(const platform::Value& identifiers, bool forWriting) {
    if (identifiers.isString())
        return take_one_lock(identifiers.asString(), forWriting);
    if (!identifiers.isArray())
        unknownParameterType();
    for (const std::string& identifier : sortedIdentifiers(identifiers.asArray()))
        take_one_lock(identifier, forWriting);
}

void unlock_identifier(const std::string& identifier) {
    unlock_one_lock(identifier);
}

void unlock_identifier(const std::vector<std::string>& identifiers) {
    // Duplicates must collapse as they did when locking: {"a", "a"} took one hold, and releasing
    // two would break an invariant or drop another holder's lock.
    std::set<std::string> unique(identifiers.begin(), identifiers.end());
    for (auto identifier = unique.rbegin(); identifier != unique.rend(); ++identifier)
        unlock_one_lock(*identifier);
}

void unlock_identifier(const platform::Value& identifiers) {
    if (identifiers.isString())
        return unlock_one_lock(identifiers.asString());
    if (!identifiers.isArray())
        unknownParameterType();
    std::vector<std::string> sorted = sortedIdentifiers(identifiers.asArray());
    for (auto identifier = sorted.rbegin(); identifier != sorted.rend(); ++identifier)
        unlock_one_lock(*identifier);
}

void _lock_all_identifiers(bool forWriting) {
    QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__, "Waiting to lock all identifiers for %s",
           modeName(forWriting));
    QRVLocks& locks = gQRVLocks();
    {
        std::unique_lock guard(locks.mutex);
        if (forWriting) {
            // Waiting leaves the state at 0, so new identifier locks are still admitted meanwhile.
            // A thread that holds an identifier lock itself would wait here for its own release.
            locks.allWriterWait.wait(guard, [&] {
                return locks.identifierReaderCount == 0 && locks.identifierWriterCount == 0 &&
                       locks.allReaderWriterState == 0;
            });
            locks.allReaderWriterState = -1;
        } else {
            locks.allReaderWait.wait(guard, [&] {
                return locks.identifierWriterCount == 0 && locks.allReaderWriterState != -1;
            });
            ++locks.allReaderWriterState;
        }
    }
    QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__, "Locked all identifiers for %s",
           modeName(forWriting));
}

void unlock_all_identifiers() {
    QRVLocks& locks = gQRVLocks();
    {
        std::lock_guard guard(locks.mutex);
        if (locks.allReaderWriterState == -1) {
            locks.allReaderWriterState = 0;
            // The exclusive hold kept all four groups out, so all are signalled; one exclusive
            // waiter is enough, since only one can win.
            locks.allWriterWait.notify_one();
            locks.allReaderWait.notify_all();
            locks.identifierWriterWait.notify_all();
            locks.identifierReaderWait.notify_all();
        } else {
            QRV_LOCK_INVARIANT(locks.allReaderWriterState > 0);
            // Only identifier writers wait for shared holders to leave; identifier readers were
            // admitted alongside them.
            if (--locks.allReaderWriterState == 0)
                locks.identifierWriterWait.notify_all();
            if (locks.allReaderWriterState == 0 && locks.identifierReaderCount == 0 &&
                locks.identifierWriterCount == 0)
                locks.allWriterWait.notify_one();
        }
    }
    QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__, "Unlocked all identifiers");
}

QRVLockTableState QRVLocksCopyState() {
    QRVLocks& locks = gQRVLocks();
    std::lock_guard guard(locks.mutex);
    QRVLockTableState state;
    state.identifierReaderCount = locks.identifierReaderCount;
    state.identifierWriterCount = locks.identifierWriterCount;
    state.allReaderWriterState = locks.allReaderWriterState;
    state.recordCount = locks.identifierToLockMap ? locks.identifierToLockMap->size() : 0;
    return state;
}

// A record can exist with state 0 while its first taker has been counted but has not marked the
// state yet.
std::optional<int32_t> QRVLocksLockStateForIdentifier(const std::string& identifier) {
    QRVLocks& locks = gQRVLocks();
    std::lock_guard guard(locks.mutex);
    if (!locks.identifierToLockMap)
        return std::nullopt;
    auto found = locks.identifierToLockMap->find(identifier);
    if (found == locks.identifierToLockMap->end())
        return std::nullopt;
    return found->second->lockState.load();
}

} // namespace crated
