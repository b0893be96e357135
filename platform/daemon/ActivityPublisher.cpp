#include "platform/daemon/ActivityPublisher.h"

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/TimerSource.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/nearfield/PowerAssertion.h"
#include "platform/tube/Transaction.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace platform::daemon {

// In real time: a person or a test reads it while the daemon works.
static constexpr auto kPublishEvery = std::chrono::milliseconds(250);

static Dictionary snapshot(const std::string& diskLog) {
    Array transactions;
    for (const auto& name : tube::activeTransactionNames())
        transactions.emplace_back(name);
    Array assertions;
    for (const auto& held : nearfield::heldPowerAssertions())
        assertions.emplace_back(held.type + " \"" + held.name + "\"");
    Dictionary out{{kActivityPidKey, int64_t(::getpid())},
                   {kActivityTransactionsKey, transactions},
                   {kActivityPowerAssertionsKey, assertions}};
    if (!diskLog.empty())
        out[kActivityLogKey] = diskLog;
    return out;
}

void ActivityPublisher::start(const std::string& daemonName, const std::string& diskLog) {
    const std::string directory = DevicePath(kDaemonActivityDevicePath);
    const std::string path = directory + "/" + daemonName + ".plist";
    auto published = std::make_shared<Value>();
    auto publish = [directory, path, diskLog, published] {
        Value now(snapshot(diskLog));
        if (now == *published)
            return;
        std::error_code ec;
        std::filesystem::create_directories(directory, ec);
        // Best effort: what holds a daemon busy is for reading, never a reason to stop it.
        if (writePropertyListFile(path, now, PropertyListFormat::Xml).ok())
            *published = std::move(now);
    };
    // Kept for the life of the process.
    auto* timer = new std::shared_ptr<dispatch::TimerSource>(
        dispatch::TimerSource::create(dispatch::Queue::serial("com.velbin.daemon.activity")));
    (*timer)->setEventHandler(publish);
    const auto every = std::chrono::duration_cast<Clock::Duration>(
        std::chrono::duration<double>(kPublishEvery) / Clock::scale());
    (*timer)->setTimer(Clock::Duration::zero(), every);
    (*timer)->resume();
}

} // namespace platform::daemon
