/*
 * Keeps one process-wide list of open transaction names behind a single mutex and pairs each entry
 * with a begin and an end in ProcessActivity. The free functions change that list directly. A
 * Transaction object adds its name when it is begun and takes it out once, whether through end(),
 * the timed end or its destructor. After exitWhenClean() has been called, the call that finds the
 * list empty ends the process while still holding the lock.
 */
#include "platform/tube/Transaction.h"

#include "platform/dispatch/Queue.h"
#include "platform/log/Logger.h"
#include "platform/tube/ProcessActivity.h"

#include <algorithm>
#include <cstdio>
#include <list>
#include <unistd.h>

namespace platform::tube {

namespace {

const log::Logger& logger() {
    static const log::Logger* l = new log::Logger("com.velbin.tube", "transaction");
    return *l;
}

struct Registry {
    std::mutex mutex;
    std::list<std::string> open; // oldest first
    bool exitWhenClean = false;
};

Registry& registry() {
    // Never deleted, so a transaction that ends during static destruction still finds a live mutex
    // and list.
    static Registry* r = new Registry();
    return *r;
}

[[noreturn]] void exitClean() {
    logger().info("no transaction open, exiting clean");
    // _exit() skips atexit handlers and static destructors and leaves stdio buffers unwritten, so
    // they are flushed by hand.
    std::fflush(nullptr);
    ::_exit(0);
}

} // namespace

void transactionBegin(std::string_view name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.open.emplace_back(name);
    ProcessActivity::shared().begin(ProcessActivity::Kind::Transaction);
}

void transactionEnd(std::string_view name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = std::find(r.open.begin(), r.open.end(), name);
    // With "a" and "b" open, ending "" removes "a"; with "a" and "" open, the search above has
    // already found the unnamed one.
    if (it == r.open.end() && name.empty())
        it = r.open.begin();
    if (it == r.open.end()) {
        logger().fault("transaction end without an open transaction \"%{public}s\"",
                       std::string(name));
        return;
    }
    r.open.erase(it);
    ProcessActivity::shared().end(ProcessActivity::Kind::Transaction);
    if (r.open.empty() && r.exitWhenClean)
        exitClean();
}

size_t transactionCount() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.open.size();
}

std::vector<std::string> activeTransactionNames() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return {r.open.begin(), r.open.end()};
}

void exitWhenClean() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.exitWhenClean = true;
    if (r.open.empty())
        exitClean();
}

std::shared_ptr<Transaction> Transaction::begin(std::string name) {
    transactionBegin(name);
    return std::shared_ptr<Transaction>(new Transaction(std::move(name)));
}

Transaction::~Transaction() {
    end();
}

bool Transaction::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

void Transaction::end() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!open_)
            return;
        // Cleared under the lock, so of two racing calls only one goes on to remove an entry. The
        // lock is dropped before transactionEnd(), which may not return.
        open_ = false;
    }
    transactionEnd(name_);
}

void Transaction::endAfter(Clock::Duration delay) {
    static auto* queue = new std::shared_ptr<dispatch::Queue>(
        dispatch::Queue::serial("com.velbin.tube.transaction-end"));
    (*queue)->after(delay, [self = shared_from_this()] { self->end(); });
}

} // namespace platform::tube
