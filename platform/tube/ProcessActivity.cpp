/*
 * Counts what a process has in progress and, if it is to exit when idle, runs the timer that ends
 * it. begin and end move the counts under one mutex; the end that brings them to zero sets a
 * deadline, and the next begin takes it back. When the timer fires, the counts, the deadline and
 * the listening sockets are checked before the exit. Until armIdleExit has made a timer, the
 * counts are merely kept.
 */
#include "platform/tube/ProcessActivity.h"

#include "platform/log/Logger.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace platform::tube {

static const log::Logger& logger() {
    static const log::Logger* l = new log::Logger("com.velbin.tube", "activity");
    return *l;
}

// Never deleted, so threads still running at exit can keep using it.
ProcessActivity& ProcessActivity::shared() {
    static ProcessActivity* instance = new ProcessActivity();
    return *instance;
}

std::optional<Clock::Duration> ProcessActivity::parseIdleExitSeconds(const char* text) {
    if (!text || !*text)
        return std::nullopt;
    char* end = nullptr;
    double seconds = std::strtod(text, &end);
    // Text left over refuses the value: "2s" stops at the s and gives none, "0.5" gives half a
    // second. The upper bound keeps the conversion below in range: even as nanoseconds, 1e9 s is
    // 1e18, under the int64 limit of about 9.2e18.
    if (end == text || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > 1e9)
        return std::nullopt;
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds));
}

// Only an idle exit that was scheduled needs calling off: most requests come while the
// process is busy anyway.
void ProcessActivity::begin(Kind kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_[size_t(kind)];
    if (timer_ && idleDeadline_ != Clock::kForever)
        timer_->setTimer(Clock::kForever);
    idleDeadline_ = Clock::kForever;
}

void ProcessActivity::end(Kind kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t& n = counts_[size_t(kind)];
    // An end without its begin would wrap the unsigned count to a huge value, and the process
    // would not count as idle again.
    if (n == 0) {
        logger().fault("activity count below zero");
        return;
    }
    --n;
    if (idleLocked())
        scheduleLocked();
}

size_t ProcessActivity::count(Kind kind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_[size_t(kind)];
}

bool ProcessActivity::idleLocked() const {
    return counts_[0] == 0 && counts_[1] == 0 && counts_[2] == 0;
}

void ProcessActivity::armIdleExit() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (timer_)
        return;
    idleDelay_ = parseIdleExitSeconds(std::getenv("VELBIN_IDLE_EXIT_SECONDS"));
    if (!idleDelay_)
        return;
    timer_ = dispatch::TimerSource::create(dispatch::Queue::serial("com.velbin.tube.idle-exit"));
    timer_->setEventHandler([this] { timerFired(); });
    timer_->setTimer(Clock::kForever);
    timer_->resume();
    // A process that is idle already may see no end() to start the countdown, so it starts here.
    if (idleLocked())
        scheduleLocked();
}

void ProcessActivity::scheduleLocked() {
    if (!timer_)
        return;
    idleDeadline_ = Clock::deadline(*idleDelay_);
    timer_->setTimer(idleDeadline_);
}

void ProcessActivity::addListeningSocket(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    listening_.insert(fd);
}

void ProcessActivity::removeListeningSocket(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    // erase(fd) would drop every copy of the number; one removal undoes one add.
    auto it = listening_.find(fd);
    if (it != listening_.end())
        listening_.erase(it);
}

// Called with the mutex held; the zero timeout keeps poll from blocking under it.
bool ProcessActivity::connectionsWaiting() const {
    std::vector<pollfd> fds;
    for (int fd : listening_)
        fds.push_back({fd, POLLIN, 0});
    return !fds.empty() && ::poll(fds.data(), fds.size(), 0) > 0;
}

// A fire of an earlier schedule finds the deadline moved and does nothing.
void ProcessActivity::timerFired() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!idleLocked() || Clock::now() < idleDeadline_)
        return;
    if (connectionsWaiting()) {
        scheduleLocked();
        return;
    }
    logger().notice("idle for %.3f s, exiting", std::chrono::duration<double>(*idleDelay_).count());
    // Straight out: no static destructor may race the threads still parked in the pool.
    std::fflush(nullptr);
    ::_exit(0);
}

} // namespace platform::tube
