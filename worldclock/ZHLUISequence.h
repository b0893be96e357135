#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/Error.h"
#include "platform/ui/WUDisplayLink.h"
#include "worldclock/ZHLKeyValueObservable.h"

#include <any>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace meridians {

inline constexpr const char* kZHLUISequenceErrorDomain = "ZHLUISequence Error";
inline constexpr int kZHLUISequenceErrorConditionTimedOut = 100;
inline constexpr int kZHLUISequenceErrorKeyPathTimedOut = 101;
inline constexpr const char* kZHLUISequenceNotificationName_SequenceComplete =
    "kZHLUISequenceNotificationName_SequenceComplete";

// A script of steps and waits. Bookkeeping and waiting happen on the sequence's own serial
// queue; every step, observation and condition check runs on the main thread. The first
// error skips the rest of the run.
class ZHLUISequence : public std::enable_shared_from_this<ZHLUISequence> {
public:
    using ScriptContext = std::map<std::string, std::any>;
    using Step = std::function<std::optional<platform::Error>(ScriptContext&)>;
    using KeyPathTest = std::function<bool(const std::any& value, ScriptContext&)>;
    using ConditionTest = std::function<bool()>;
    using Completion =
        std::function<void(ScriptContext context, std::optional<platform::Error> error)>;

    static std::shared_ptr<ZHLUISequence> create(const std::string& name,
                                                 std::shared_ptr<ZHLKeyValueObservable> root);
    ~ZHLUISequence();
    ZHLUISequence(const ZHLUISequence&) = delete;
    ZHLUISequence& operator=(const ZHLUISequence&) = delete;

    const std::shared_ptr<ZHLKeyValueObservable>& rootObject() const { return root_; }
    const std::string& name() const { return name_; }

    void addStep(Step step);
    // Waits until the value at the key path passes, then keeps it in the context under the
    // key path; error 101 after `timeout` seconds.
    void awaitValueAtKeyPath(const std::string& keyPath, double timeout, KeyPathTest test);
    void awaitWithTimeInterval(double seconds);
    // Checks the condition every display frame; error 100 after `timeout` seconds.
    void awaitWithTimeout(double timeout, ConditionTest test);
    // Runs what was queued, then hands the handler the context and the error on the main
    // queue; the sequence can then run again.
    void runWithCompletionHandler(Completion handler);

private:
    ZHLUISequence(std::string name, std::shared_ptr<ZHLKeyValueObservable> root);
    // Queues `work` to run unless an earlier step failed.
    void enqueue(std::function<void(ZHLUISequence&)> work);
    void reset();
    void runKeyPathWait(const std::string& keyPath, double timeout, const KeyPathTest& test);
    void runConditionWait(double timeout, const ConditionTest& test);
    void _busyCheckForDisplayLink();

    std::string name_;
    std::shared_ptr<ZHLKeyValueObservable> root_;
    std::shared_ptr<platform::dispatch::Queue> executionQueue_;
    std::atomic<bool> suspended_{false};
    ScriptContext scriptContext_;
    std::optional<platform::Error> scriptError_;
    platform::dispatch::Semaphore keyPathSemaphore_{0};
    KeyPathTest keyPathTest_;
    std::shared_ptr<platform::dispatch::Semaphore> awaitSemaphore_;
    ConditionTest awaitTest_;
    std::unique_ptr<platform::ui::WUDisplayLink> displayLink_;
};

} // namespace meridians
