#include "installhelper/utilities/ZEProcessHelpers.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

#include "platform/cpumon/CpuMonitor.h"
#include "platform/crashreport/CrashReport.h"
#include "platform/foundation/JXException.h"
#include "platform/tube/Transaction.h"

namespace installhelper {

static std::atomic<uint32_t> gResourceAssertions{0};
static std::mutex gCrashMutex;

void ZERunTransactionalTask(const std::shared_ptr<platform::dispatch::Queue>& queue,
                            std::function<void()> block) {
    // Held by the queued work, so that it ends however that work ends: returned, raised, or
    // dropped without running.
    auto transaction = platform::tube::Transaction::begin({});
    queue->async([block = std::move(block), transaction = std::move(transaction)] {
        block();
        transaction->end();
    });
}

void ZEAssertHighResourceUsage() {
    if (gResourceAssertions.fetch_add(1, std::memory_order_seq_cst) == 0)
        platform::cpumon::proc_disable_cpumon(::getpid());
}

void ZEClearResourceAssertion() {
    if (gResourceAssertions.fetch_sub(1, std::memory_order_seq_cst) == 1)
        platform::cpumon::proc_set_cpumon_defaults(::getpid());
}

static std::string currentThreadName() {
    char name[64] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0)
        return {};
    return name;
}

std::string ZECrashReportText(const std::exception& exception) {
    const auto* platformException = dynamic_cast<const platform::JXException*>(&exception);
    std::string text = "** INTERNAL ERROR: Uncaught Exception **\n";
    text += "Exception: ";
    std::string thread = currentThreadName();
    if (!thread.empty())
        text += "<" + thread + "> ";
    if (platformException && !platformException->name().empty())
        text += platformException->name() + ": ";
    text += exception.what();
    text += "\nStack:\n";
    if (platformException) {
        const auto& symbols = platformException->callStackSymbols();
        for (size_t i = 0; i < symbols.size(); ++i)
            text += (i ? "\n" : "") + symbols[i];
    }
    return text;
}

void ZECrashOnException(const std::exception& exception) {
    std::string text = ZECrashReportText(exception);
    // Taken for good: a second thread that crashes waits here until the abort.
    gCrashMutex.lock();
    platform::crashreport::setCrashMessage(text);
    std::abort();
}

} // namespace installhelper
