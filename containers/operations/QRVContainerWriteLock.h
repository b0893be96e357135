#pragma once

#include "containers/front/QRVLocks.h"

#include <string>

namespace crated {

// The write lock on one container's metadata UUID string, held for the life of the object so
// that an exception unwinding through an operation releases it too.
class QRVContainerWriteLock {
public:
    explicit QRVContainerWriteLock(std::string uuidString) : uuidString_(std::move(uuidString)) {
        _lock_identifier(uuidString_, true);
    }
    ~QRVContainerWriteLock() { unlock_identifier(uuidString_); }
    QRVContainerWriteLock(const QRVContainerWriteLock&) = delete;
    QRVContainerWriteLock& operator=(const QRVContainerWriteLock&) = delete;

private:
    std::string uuidString_;
};

} // namespace crated
