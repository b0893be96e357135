#pragma once

#include "platform/dispatch/Clock.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform::tube {

// Process-wide service transactions: while one is open the process is doing work it must
// not be ended in the middle of (the idle exit waits, see ProcessActivity.h, and
// exitWhenClean() holds off).
void transactionBegin(std::string_view name = {});
// Ends one transaction of that name (without a name: an unnamed one, else the oldest).
void transactionEnd(std::string_view name = {});
size_t transactionCount();
// Names of the open transactions, oldest first (unnamed ones as "").
std::vector<std::string> activeTransactionNames();

// Exits the process with status 0 as soon as no transaction is open: now, or when the last
// one ends. Once asked, it stays asked.
void exitWhenClean();

// A named transaction held by an object: ended by end(), by endAfter()'s time, or when the
// last reference goes.
class Transaction : public std::enable_shared_from_this<Transaction> {
public:
    static std::shared_ptr<Transaction> begin(std::string name);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    const std::string& name() const { return name_; }
    bool isOpen() const;
    // Ends it once; later calls do nothing.
    void end();
    // Keeps it open (and alive) until `delay` (scaled) from now, then ends it.
    void endAfter(Clock::Duration delay);

private:
    explicit Transaction(std::string name) : name_(std::move(name)) {}

    std::string name_;
    mutable std::mutex mutex_;
    bool open_ = true;
};

} // namespace platform::tube
