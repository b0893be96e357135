#pragma once

#include "platform/foundation/Uuid.h"
#include "platform/mediaservices/JTRTUBETransaction.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace platform::medialib {
class SV3DatabaseConnection;
class SV3Tunestack;
} // namespace platform::medialib

namespace songvaultd {

class SVDClient;

// One open transaction of the writer: the library connection it holds, who opened it, and
// when it was last used. Its keep-alive lasts as long as the object.
class SVDActiveTransaction {
public:
    using ConnectionPtr = std::shared_ptr<platform::medialib::SV3DatabaseConnection>;

    // The identifier is the connection's current transaction identifier when it has one.
    SVDActiveTransaction(std::shared_ptr<platform::medialib::SV3Tunestack> library,
                         ConnectionPtr connection, std::shared_ptr<SVDClient> client);
    SVDActiveTransaction(const SVDActiveTransaction&) = delete;
    SVDActiveTransaction& operator=(const SVDActiveTransaction&) = delete;

    // Stamps the last used time first.
    ConnectionPtr connection();
    // The connection, which the transaction no longer holds.
    ConnectionPtr relinquishConnection();

    void lock() { mutex_.lock(); }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

    const std::shared_ptr<platform::medialib::SV3Tunestack>& library() const { return library_; }
    const platform::Uuid& identifier() const { return identifier_; }
    const std::shared_ptr<SVDClient>& client() const { return client_; }

    bool terminable() const { return terminable_.load(); }
    void setTerminable(bool terminable) { terminable_.store(terminable); }
    bool inUseByOperation() const { return inUseByOperation_.load(); }
    void setInUseByOperation(bool inUse) { inUseByOperation_.store(inUse); }
    bool readOnly() const { return readOnly_.load(); }
    void setReadOnly(bool readOnly) { readOnly_.store(readOnly); }

    // Seconds since 2001-01-01 UTC.
    double lastUsedTime() const { return lastUsedTime_.load(); }
    void setLastUsedTime(double time) { lastUsedTime_.store(time); }
    void updateLastUsed();

    std::string description() const;

private:
    const std::shared_ptr<platform::medialib::SV3Tunestack> library_;
    mutable std::mutex connectionMutex_;
    ConnectionPtr connection_;
    const std::shared_ptr<SVDClient> client_;
    const platform::Uuid identifier_;
    std::recursive_mutex mutex_;
    platform::mediaservices::JTRTUBETransaction keepAlive_;
    std::atomic<bool> terminable_{true};
    std::atomic<bool> inUseByOperation_{false};
    std::atomic<bool> readOnly_{false};
    std::atomic<double> lastUsedTime_{0};
};

} // namespace songvaultd
