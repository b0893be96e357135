#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"

#include <memory>
#include <random>
#include <thread>

namespace platform::tube {
class PidTable;
}

namespace platform::simkernel {

// Follows the processes of the host through the kernel's process-events connector and keeps
// the table of process images that tube reads (see tube::ProcessImages): every fork and exec
// gives the pid a fresh random version and the executable's file, an exec also its time, an
// exit clears it. When the kernel drops events (the socket overflowed) every live process gets
// a new version and counts as just exec'd, so nothing that changed meanwhile keeps an old
// identity.
class ExecTracker {
public:
    // Fails when the connector is not there (needs CAP_NET_ADMIN and CONFIG_PROC_EVENTS).
    static Result<std::unique_ptr<ExecTracker>> start();
    ~ExecTracker();
    ExecTracker(const ExecTracker&) = delete;
    ExecTracker& operator=(const ExecTracker&) = delete;

private:
    ExecTracker(FileDescriptor socket, FileDescriptor stop, FileDescriptor sync,
                std::shared_ptr<tube::PidTable> table, std::shared_ptr<tube::PidTable> files);

    void run();
    // False when nothing more is queued.
    bool receive();
    void answerSync();
    void renewAll(bool asExec);
    void renew(int pid, uint64_t execNs);

    FileDescriptor socket_;
    FileDescriptor stop_;
    FileDescriptor sync_; // listening: see tube::ProcessImages::sync
    std::shared_ptr<tube::PidTable> table_;
    std::shared_ptr<tube::PidTable> files_;
    std::mt19937_64 random_;
    std::thread thread_;
};

} // namespace platform::simkernel
