#include "platform/mediaservices/JTRTUBETransaction.h"

#include "platform/dispatch/Clock.h"

namespace platform::mediaservices {

JTRTUBETransaction::JTRTUBETransaction(std::string name)
    : transaction_(tube::Transaction::begin(std::move(name))) {}

// A transaction handed to endTransactionOnDate() holds itself until its date; otherwise this
// was the last reference and it ends here.
JTRTUBETransaction::~JTRTUBETransaction() = default;

const std::string& JTRTUBETransaction::name() const {
    return transaction_->name();
}

bool JTRTUBETransaction::isActive() const {
    return transaction_->isOpen();
}

void JTRTUBETransaction::end() {
    transaction_->end();
}

void JTRTUBETransaction::endTransactionOnDate(std::chrono::system_clock::time_point date) {
    auto left = date - Clock::wallNow();
    if (left <= std::chrono::system_clock::duration::zero()) {
        transaction_->end();
        return;
    }
    transaction_->endAfter(std::chrono::duration_cast<Clock::Duration>(left));
}

std::vector<std::string> JTRTUBETransaction::activeTransactions() {
    return tube::activeTransactionNames();
}

} // namespace platform::mediaservices
