/*
 * Calls registered handlers when the wall clock enters a new minute, using one timer for all of
 * them. The first client arms the timer, each firing arms the next, and removing the last client
 * drops it. The mutex guards the client table, the timer and the last minute seen; handlers run
 * outside it, so they may start or stop updates themselves.
 */
#include "platform/hourkit/TMKClockTimer.h"

#include "platform/dispatch/Clock.h"
#include "platform/hourkit/TMKDate.h"
#include "platform/log/Logger.h"

#include <cmath>
#include <vector>

namespace platform::hourkit {

namespace {

const platform::log::Logger& timerLog() {
    static const auto* log = new platform::log::Logger("com.velbin.hourkit", "ClockTimer");
    return *log;
}

double minuteOf(Date d) {
    // Floor rather than truncation, so dates before the reference also round back: 125 gives 120,
    // and -30 gives -60.
    return std::floor(d.secondsSinceReference() / 60) * 60;
}

} // namespace

TMKClockTimer& TMKClockTimer::sharedInstance() {
    static auto* timer = new TMKClockTimer;
    return *timer;
}

TMKClockTimerToken
TMKClockTimer::startMinuteUpdatesWithHandler(MinuteHandler handler,
                                             std::function<std::string()> identificationLog) {
    auto client =
        std::make_shared<Client>(Client{std::move(handler), std::move(identificationLog)});
    // Asked for before the lock is taken, so the client's callback never runs under it.
    const std::string name = client->name ? client->name() : std::string();
    std::lock_guard lock(mutex_);
    const TMKClockTimerToken token = nextToken_++;
    clients_[token] = client;
    timerLog().debug("minute updates start for %s", name.c_str());
    // Records the current minute as already seen, so a first client hears nothing until the next
    // one begins.
    if (clients_.size() == 1)
        lastMinute_ = minuteOf(TMKDate::unmodifiedDate());
    if (clients_.size() == 1 || !timer_ || !timer_->isValid())
        armLocked();
    return token;
}

void TMKClockTimer::stopMinuteUpdatesForToken(TMKClockTimerToken token) {
    std::shared_ptr<platform::dispatch::Timer> idle;
    {
        std::lock_guard lock(mutex_);
        if (clients_.erase(token) == 0 || !clients_.empty())
            return;
        // Moving the timer out leaves timer_ empty, so a later start arms a new one; the old one
        // is invalidated after the lock is released.
        idle = std::move(timer_);
    }
    if (idle)
        idle->invalidate();
}

// The next boundary on the wall clock, as an absolute time of the process clock: not scaled,
// since minutes are the wall clock's.
void TMKClockTimer::armLocked() {
    const Date now = TMKDate::unmodifiedDate();
    // At 125 seconds this is 120 + 60 - 125 = 55; exactly on a boundary it is a full 60.
    const double untilBoundary = minuteOf(now) + 60 - now.secondsSinceReference();
    const auto delay =
        std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(untilBoundary));
    if (!timer_ || !timer_->isValid())
        timer_ = platform::dispatch::Timer::scheduled(Clock::Duration::max(), [this] { fire(); });
    timer_->setFireDate(Clock::now() + delay);
}

void TMKClockTimer::fire() {
    std::vector<std::pair<TMKClockTimerToken, std::shared_ptr<Client>>> due;
    Date minute;
    {
        std::lock_guard lock(mutex_);
        timer_.reset();
        if (clients_.empty())
            return;
        minute = Date(minuteOf(TMKDate::unmodifiedDate()));
        // A timer that fires slightly early, say at 179.9 with 120 recorded, finds the same minute
        // and only rearms. Inequality also lets a clock set backwards count as a change.
        const bool turned = minute.secondsSinceReference() != lastMinute_;
        lastMinute_ = minute.secondsSinceReference();
        armLocked();
        if (!turned)
            return;
        due.assign(clients_.begin(), clients_.end());
    }
    for (auto& [token, client] : due) {
        {
            std::lock_guard lock(mutex_);
            // The list was copied under the lock, so a client stopped since then, perhaps by an
            // earlier handler in this round, is skipped.
            if (!clients_.count(token))
                continue;
        }
        client->handler(minute);
    }
}

} // namespace platform::hourkit
