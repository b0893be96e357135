#pragma once

#include <cstdint>
#include <memory>
#include <sys/types.h>

namespace platform::tube {

class PidTable;

// What simkernel says of the image a process runs: a version that changes with every fork
// and exec (so a reused pid or a new image never matches an old one) and the time of the
// process's last exec (CLOCK_MONOTONIC, nanoseconds; 0 when none was seen). Read from the
// table simkernel keeps for the device root; without one (no simkernel, or a kernel without
// the process-events connector) nothing is tracked.
class ProcessImages {
public:
    struct Image {
        uint32_t version = 0; // 0: not known
        uint64_t lastExecNs = 0;
    };

    // The table as it is now (looked up again when the root or simkernel changed); null when
    // nothing is tracked.
    static std::shared_ptr<const ProcessImages> current();

    explicit ProcessImages(std::shared_ptr<PidTable> table) : table_(std::move(table)) {}
    // One read of shared memory, no system call: cheap enough for every frame.
    Image of(pid_t pid) const;

    // The service on which simkernel answers once it has applied every process event the
    // kernel had queued for it.
    static constexpr const char* kSyncServiceName = "com.velbin.kernel.process-images";
    // Waits for that, so that an exec done before this call shows in the table. The table
    // lags the kernel by simkernel's scheduling otherwise.
    static void sync();

    // Now, on the clock the exec times use.
    static uint64_t monotonicNs();

private:
    std::shared_ptr<PidTable> table_;
};

} // namespace platform::tube
