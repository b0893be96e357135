#pragma once

#include "platform/foundation/FileDescriptor.h"

#include <cstdint>
#include <mutex>
#include <sys/types.h>

namespace platform::tube {

// This process's own view of execs and exits on the host, from the kernel's process-events
// connector. The kernel queues an exec's event before the new program runs, so once the
// queue is drained every exec that came before a frame was written is counted: that is what
// lets a server judge a frame without waiting on simkernel. Needs CAP_NET_ADMIN; without it
// there is none, and simkernel's table (which lags by simkernel's scheduling) is all there is.
// A thread of its own keeps the queue read while nobody asks.
class ExecWatch {
public:
    // Null when the connector cannot be had.
    static ExecWatch* shared();

    // How many execs and exits of the pid this process has seen, and how many times the
    // kernel dropped events (after which a pid's count may have missed some). Drains what the
    // kernel queued first: a non-blocking read.
    struct Generation {
        uint32_t overflows = 0;
        uint32_t events = 0;
    };
    Generation generation(pid_t pid);

    // As if the kernel had dropped events.
    void overflowForTesting();

private:
    ExecWatch(FileDescriptor socket, uint32_t* counts, size_t rows)
        : socket_(std::move(socket)), counts_(counts), rows_(rows) {}
    static ExecWatch* open();
    // On a thread of its own, for the life of the process.
    void readLoop();
    void drainLocked();

    std::mutex mutex_;
    FileDescriptor socket_;
    uint32_t* counts_;
    size_t rows_;
    uint32_t epoch_ = 0;
};

} // namespace platform::tube
