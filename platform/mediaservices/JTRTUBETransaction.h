#pragma once

#include "platform/tube/Transaction.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace platform::mediaservices {

// A named keep-alive of the media services: while one is open the on-demand process is not
// reclaimed. Ended by end(), at the date given to endTransactionOnDate(), or when the object
// goes, whichever comes first.
class JTRTUBETransaction {
public:
    explicit JTRTUBETransaction(std::string name);
    ~JTRTUBETransaction();
    JTRTUBETransaction(const JTRTUBETransaction&) = delete;
    JTRTUBETransaction& operator=(const JTRTUBETransaction&) = delete;

    const std::string& name() const;
    bool isActive() const;
    void end();
    // Keeps the keep-alive open until the calendar date, even past this object; the wait to
    // it is a relative wait, so the process's time scale shrinks it. A past date ends it now.
    void endTransactionOnDate(std::chrono::system_clock::time_point date);

    // Names of the open keep-alives of the process, oldest first.
    static std::vector<std::string> activeTransactions();

private:
    std::shared_ptr<tube::Transaction> transaction_;
};

} // namespace platform::mediaservices
