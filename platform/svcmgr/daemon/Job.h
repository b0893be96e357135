#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Value.h"
#include "platform/svcmgr/LocalSocket.h"
#include "platform/svcmgr/daemon/EventLoop.h"
#include "platform/svcmgr/daemon/ServiceDefinition.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::svcmgr {

// A listening socket svcmgr holds for one service name.
struct ListenSocket {
    std::string name;
    std::string path;
    FileDescriptor fd;
    SocketFileId file;
};

// The run-time state of one service definition: its sockets, its process, how it ended, its
// keep-alive back-off and the launch events waiting for it.
class Job {
public:
    // Keep-alive restarts wait 1 s, 2 s, 4 s … up to this; a run at least this long starts
    // the series again.
    static constexpr auto kLongestBackoff = std::chrono::seconds(10);
    static constexpr size_t kMaxQueuedEvents = 256;
    static constexpr size_t kRestartDelaysKept = 32;

    explicit Job(ServiceDefinition definition) : definition_(std::move(definition)) {}

    const ServiceDefinition& definition() const { return definition_; }
    const std::string& label() const { return definition_.label; }
    std::vector<ListenSocket>& sockets() { return sockets_; }

    bool isRunning() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void started(pid_t pid);
    void exited(int waitStatus);

    // The wait before the next keep-alive start (unscaled), counted in the back-off series.
    Clock::Duration takeRestartDelay();
    EventLoop::TimerId restartTimer = 0;
    bool watching = false;

    // Events of a stream wait here until a process of this job checks in for the stream.
    void queueEvent(const std::string& stream, Dictionary event);
    std::deque<Dictionary> takeEvents(const std::string& stream);
    bool hasQueuedEvents() const { return !events_.empty(); }

    // The entry of the control socket's "list".
    Dictionary describe() const;

private:
    ServiceDefinition definition_;
    std::vector<ListenSocket> sockets_;
    pid_t pid_ = 0;
    Clock::TimePoint startedAt_{};
    int64_t startCount_ = 0;
    int64_t lastExitCode_ = -1;
    int64_t lastExitSignal_ = 0;
    bool everExited_ = false;
    int quickExits_ = 0;
    bool lastRunWasQuick_ = false;
    std::vector<int64_t> restartDelays_;
    std::map<std::string, std::deque<Dictionary>> events_;
};

} // namespace platform::svcmgr
