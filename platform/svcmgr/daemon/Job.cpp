/*
 * Keeps one job's run-time record: its pid, start and exit facts, restart back-off and per-stream
 * event queues. Nothing here starts a process or sets a timer; ServiceManager does that and
 * reports through started() and exited(). takeRestartDelay() works from the quick-run verdict that
 * the last exited() left behind.
 */
#include "platform/svcmgr/daemon/Job.h"

#include "platform/svcmgr/Protocol.h"

#include <algorithm>
#include <sys/wait.h>

namespace platform::svcmgr {

void Job::started(pid_t pid) {
    pid_ = pid;
    startedAt_ = Clock::now();
    ++startCount_;
}

void Job::exited(int waitStatus) {
    pid_ = 0;
    everExited_ = true;
    lastExitCode_ = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    lastExitSignal_ = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
    lastRunWasQuick_ = Clock::now() - startedAt_ < Clock::scaled(kLongestBackoff);
}

Clock::Duration Job::takeRestartDelay() {
    quickExits_ = lastRunWasQuick_ ? quickExits_ + 1 : 1;
    // Quick runs in a row wait 1, 2, 4, 8 and then 10 s: the fifth shifts 1 by 4 to get 16, which
    // the limit cuts. The shift count stops at 8, so a long series cannot overflow it.
    const int64_t seconds =
        std::min<int64_t>(int64_t(1) << std::min(quickExits_ - 1, 8), kLongestBackoff.count());
    if (restartDelays_.size() == kRestartDelaysKept)
        restartDelays_.erase(restartDelays_.begin());
    restartDelays_.push_back(seconds);
    return std::chrono::seconds(seconds);
}

void Job::queueEvent(const std::string& stream, Dictionary event) {
    auto& queue = events_[stream];
    // A full queue gives up its oldest event, so the newest 256 are the ones kept.
    if (queue.size() == kMaxQueuedEvents)
        queue.pop_front();
    queue.push_back(std::move(event));
}

std::deque<Dictionary> Job::takeEvents(const std::string& stream) {
    auto it = events_.find(stream);
    if (it == events_.end())
        return {};
    auto out = std::move(it->second);
    events_.erase(it);
    return out;
}

static const char* stateName(const Job& job, bool watching) {
    // The order matters: a live process outranks a pending timer, and both outrank the watch.
    if (job.isRunning())
        return "running";
    if (job.restartTimer)
        return "backoff";
    return watching ? "waiting" : "off";
}

Dictionary Job::describe() const {
    Array delays(restartDelays_.begin(), restartDelays_.end());
    Array services(definition_.services.begin(), definition_.services.end());
    Dictionary d{
        {protocol::kListLabelKey, label()},
        {protocol::kListStateKey, stateName(*this, watching)},
        {protocol::kListPidKey, int64_t(pid_)},
        {protocol::kListStartCountKey, startCount_},
        {protocol::kListRestartDelaysKey, std::move(delays)},
        {protocol::kListServicesKey, std::move(services)},
    };
    if (everExited_) {
        d[protocol::kListLastExitCodeKey] = lastExitCode_;
        d[protocol::kListLastExitSignalKey] = lastExitSignal_;
    }
    return d;
}

} // namespace platform::svcmgr
