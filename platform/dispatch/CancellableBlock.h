#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace platform::dispatch {

// A block that can be called off: once cancelled, a run that has not started does nothing.
// Cancelling does not stop a run already under way.
class CancellableBlock {
public:
    static std::shared_ptr<CancellableBlock> create(std::function<void()> fn);
    CancellableBlock(const CancellableBlock&) = delete;
    CancellableBlock& operator=(const CancellableBlock&) = delete;

    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }
    void operator()();

private:
    explicit CancellableBlock(std::function<void()> fn) : fn_(std::move(fn)) {}

    std::function<void()> fn_;
    std::atomic<bool> cancelled_{false};
};

} // namespace platform::dispatch
