#pragma once

#include "connectivity/monitor/TQDOperationDelegate.h"
#include "connectivity/monitor/TQDSystemMonitorEnvironment.h"
#include "platform/dispatch/JXOperation.h"
#include "platform/foundation/Error.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace connectivity {

// An asynchronous retrieval that tries again: an attempt that fails is repeated after
// sleeping 1, 2, 3, then 4 seconds on the operation's thread; the fifth failure marks the
// operation failed. A subclass finishes the operation itself when an attempt succeeds.
class TQDAsyncOperation : public platform::dispatch::JXOperation {
public:
    static constexpr uint32_t kMaxRetries = 4;
    // An error with a short text of what failed; no error means the attempt went on.
    using Completion = std::function<void(const std::optional<platform::Error>&, const std::string& failure)>;

    bool isAsynchronous() const override { return true; }
    void main() override { doWork(); }

    std::shared_ptr<TQDOperationDelegate> delegate() const { return delegate_.lock(); }
    bool failed() const { return failed_.load(); }
    uint32_t retryCount() const { return retryCount_.load(); }
    // Work done for another operation also stops when that one is cancelled.
    void setParent(std::weak_ptr<platform::dispatch::JXOperation> parent) { parent_ = std::move(parent); }
    bool cancelled() const;

protected:
    TQDAsyncOperation(std::weak_ptr<TQDOperationDelegate> delegate,
                      std::shared_ptr<TQDSystemMonitorEnvironment> environment)
        : delegate_(std::move(delegate)), environment_(std::move(environment)) {}

    virtual void doWorkWithCompletionHandler(Completion completion) = 0;
    void finish() { setFinished(true); }
    void markFailed() { failed_.store(true); }
    TQDSystemMonitorEnvironment& environment() const { return *environment_; }

private:
    void doWork();
    void attemptEnded(const std::optional<platform::Error>& error, const std::string& failure);

    std::weak_ptr<TQDOperationDelegate> delegate_;
    std::shared_ptr<TQDSystemMonitorEnvironment> environment_;
    std::weak_ptr<platform::dispatch::JXOperation> parent_;
    std::atomic<bool> failed_{false};
    std::atomic<uint32_t> retryCount_{0};
};

} // namespace connectivity
