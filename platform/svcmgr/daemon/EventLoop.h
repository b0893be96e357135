#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::svcmgr {

// svcmgr's one thread: descriptors watched with epoll and timers read from platform::Clock.
// Everything but post() and stop() is called on that thread.
class EventLoop {
public:
    using FdHandler = std::function<void(uint32_t events)>;
    using Task = std::function<void()>;
    using TimerId = uint64_t; // 0 is never a timer

    static Result<std::unique_ptr<EventLoop>> create();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Adds fd or changes what it is watched for.
    void watch(int fd, uint32_t events, FdHandler handler);
    void unwatch(int fd);

    TimerId at(Clock::TimePoint due, Task task);
    void cancel(TimerId timer);

    // From any thread: runs task on the loop's thread soon.
    void post(Task task);

    // Serves until stop(); may be called again after it.
    void run();
    void stop();

private:
    struct Watch {
        int fd;
        FdHandler handler;
    };

    EventLoop(FileDescriptor epoll, FileDescriptor wake);

    int timeoutMillis() const;
    void fireDueTimers();
    void runPosted();

    FileDescriptor epoll_;
    FileDescriptor wake_;
    bool stopping_ = false;

    uint64_t nextWatch_ = 1;
    std::map<int, uint64_t> watchOfFd_;
    std::map<uint64_t, Watch> watches_;

    TimerId nextTimer_ = 1;
    std::multimap<Clock::TimePoint, TimerId> timersByDue_;
    std::map<TimerId, Task> timers_;

    std::mutex postedMutex_;
    std::vector<Task> posted_;
};

} // namespace platform::svcmgr
