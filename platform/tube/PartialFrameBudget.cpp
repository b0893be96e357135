#include "platform/tube/PartialFrameBudget.h"

#include <algorithm>
#include <utility>

namespace platform::tube {

PartialFrameBudget& PartialFrameBudget::shared() {
    static auto* budget = new PartialFrameBudget(kMaxPartialFrameBytes);
    return *budget;
}

bool PartialFrameBudget::take(size_t bytes) {
    size_t now = held_.load();
    do {
        if (bytes > limit_ - std::min(now, limit_))
            return false;
    } while (!held_.compare_exchange_weak(now, now + bytes));
    return true;
}

PartialFrameBudget::Share::Share(Share&& other) noexcept
    : budget_(other.budget_), held_(std::exchange(other.held_, 0)) {}

PartialFrameBudget::Share& PartialFrameBudget::Share::operator=(Share&& other) noexcept {
    if (this != &other) {
        hold(0);
        budget_ = other.budget_;
        held_ = std::exchange(other.held_, 0);
    }
    return *this;
}

bool PartialFrameBudget::Share::hold(size_t bytes) {
    if (bytes > held_ && !budget_->take(bytes - held_))
        return false;
    if (bytes < held_)
        budget_->give(held_ - bytes);
    held_ = bytes;
    return true;
}

} // namespace platform::tube
