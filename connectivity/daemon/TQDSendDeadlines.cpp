#include "connectivity/daemon/TQDSendDeadlines.h"

#include "connectivity/monitor/TQDQueue.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Timer.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace connectivity {

using platform::Clock;

std::shared_ptr<TQDSendDeadlines> TQDSendDeadlines::create(Expire expire) {
    return std::shared_ptr<TQDSendDeadlines>(new TQDSendDeadlines(std::move(expire)));
}

TQDSendDeadlines::~TQDSendDeadlines() {
    if (timer_)
        timer_->invalidate();
}

void TQDSendDeadlines::add(const std::string& identifier, Clock::Duration after) {
    due_[identifier] = Clock::deadline(after);
    arm();
}

void TQDSendDeadlines::remove(const std::string& identifier) { due_.erase(identifier); }

void TQDSendDeadlines::arm() {
    if (due_.empty())
        return;
    const auto earliest =
        std::min_element(due_.begin(), due_.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
            ->second;
    if (timer_ && timer_->isValid() && timer_->fireDate() <= earliest)
        return;
    if (!timer_ || !timer_->isValid()) {
        std::weak_ptr<TQDSendDeadlines> weakSelf = weak_from_this();
        // Made parked, then set to the deadline, which is absolute.
        timer_ = platform::dispatch::Timer::scheduled(std::chrono::hours(24), [weakSelf] {
            if (auto self = weakSelf.lock())
                self->fire();
        }, tqdQueue());
    }
    timer_->setFireDate(earliest);
}

void TQDSendDeadlines::fire() {
    const auto now = Clock::now();
    std::vector<std::string> expired;
    for (auto it = due_.begin(); it != due_.end();) {
        if (it->second <= now) {
            expired.push_back(it->first);
            it = due_.erase(it);
        } else {
            ++it;
        }
    }
    arm();
    for (const auto& identifier : expired)
        expire_(identifier);
}

} // namespace connectivity
