#pragma once

#include <cstdint>
#include <memory>
#include <sys/types.h>

namespace platform::tube {

class PidTable;

// What simkernel says of the image a process runs: a version that changes with every fork
// and exec (so a reused pid or a new image never matches an old one), the time of the
// process's last exec (CLOCK_MONOTONIC, nanoseconds; 0 when none was seen) and the file the
// image was made from, as /proc/<pid>/exe showed it when simkernel applied the fork or exec.
// Read from the tables simkernel keeps for the device root; without them (no simkernel, or a
// kernel without the process-events connector) nothing is tracked.
class ProcessImages {
public:
    struct Image {
        uint32_t version = 0; // 0: not known
        uint64_t lastExecNs = 0;
        // The executable's st_dev and st_ino; ino 0: not known for this version.
        dev_t fileDev = 0;
        ino_t fileIno = 0;
    };

    // The table as it is now (looked up again when the root or simkernel changed); null when
    // nothing is tracked.
    static std::shared_ptr<const ProcessImages> current();

    ProcessImages(std::shared_ptr<PidTable> table, std::shared_ptr<PidTable> files)
        : table_(std::move(table)), files_(std::move(files)) {}
    // Two reads of shared memory, no system call: cheap enough for every frame.
    Image of(pid_t pid) const;

    // The writer's side: the file's row goes first, so that a reader that sees the version
    // finds its file (or a later one, which does not match it).
    static void record(PidTable& table, PidTable& files, pid_t pid, const Image& image);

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
    std::shared_ptr<PidTable> files_;
};

} // namespace platform::tube
