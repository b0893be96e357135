#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

// The daemon's identifier locks: a reader-writer lock per identifier string, made on first use
// and gone when nobody holds or waits for it, and one all-identifiers lock held shared or
// exclusive. An identifier write lock excludes the all-identifiers lock in both modes; the
// exclusive all-identifiers lock excludes every identifier lock. Unlocks may come from another
// thread than the lock (no owner is recorded).
namespace crated {

// Read (forWriting false) or write locks on a string or on every string of an array, taken in
// ascending order so overlapping requests cannot deadlock; duplicates are locked once.
// Anything else ends the daemon ("Unknown parameter type!").
void _lock_identifier(const platform::Value& identifiers, bool forWriting);
void _lock_identifier(const std::string& identifier, bool forWriting);
void _lock_identifier(const std::vector<std::string>& identifiers, bool forWriting);
inline void _lock_identifier(const char* identifier, bool forWriting) {
    _lock_identifier(std::string(identifier), forWriting);
}

// Releases what the matching _lock_identifier took, in descending order.
void unlock_identifier(const platform::Value& identifiers);
void unlock_identifier(const std::string& identifier);
void unlock_identifier(const std::vector<std::string>& identifiers);
inline void unlock_identifier(const char* identifier) {
    unlock_identifier(std::string(identifier));
}

void _lock_all_identifiers(bool forWriting);
void unlock_all_identifiers();

enum class QRVLockMode { Read, Write };

// An identifier lock (see _lock_identifier) for a scope, released on every way out; with take
// false it holds nothing, for operations whose caller asked them not to lock.
class QRVIdentifierLock {
public:
    QRVIdentifierLock(std::string identifier, QRVLockMode mode, bool take = true)
        : identifier_(std::move(identifier)), held_(take) {
        if (held_)
            _lock_identifier(identifier_, mode == QRVLockMode::Write);
    }
    ~QRVIdentifierLock() {
        if (held_)
            unlock_identifier(identifier_);
    }
    QRVIdentifierLock(const QRVIdentifierLock&) = delete;
    QRVIdentifierLock& operator=(const QRVIdentifierLock&) = delete;

private:
    std::string identifier_;
    bool held_;
};

// The all-identifiers lock for a scope, released on every way out; with take false it holds
// nothing.
class QRVAllIdentifiersLock {
public:
    explicit QRVAllIdentifiersLock(QRVLockMode mode, bool take = true) : held_(take) {
        if (held_)
            _lock_all_identifiers(mode == QRVLockMode::Write);
    }
    ~QRVAllIdentifiersLock() {
        if (held_)
            unlock_all_identifiers();
    }
    QRVAllIdentifiersLock(const QRVAllIdentifiersLock&) = delete;
    QRVAllIdentifiersLock& operator=(const QRVAllIdentifiersLock&) = delete;

private:
    bool held_;
};

// What the table holds now, for tests and diagnostics.
struct QRVLockTableState {
    int32_t identifierReaderCount = 0;
    int32_t identifierWriterCount = 0;
    int32_t allReaderWriterState = 0; // 0 free, -1 exclusive, n shared holders
    size_t recordCount = 0;
};
QRVLockTableState QRVLocksCopyState();
// The record's lockState (0 free, -1 written, n readers); none when there is no record.
std::optional<int32_t> QRVLocksLockStateForIdentifier(const std::string& identifier);

} // namespace crated
