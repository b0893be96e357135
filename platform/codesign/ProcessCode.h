#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>

namespace platform::codesign {

// What runs in a process besides the executable its signature covers. A signature speaks for
// a process only while nothing else steers it: no tracer, no loader variables at its start,
// and code mapped only from its own executable, the loader and the system's library folders
// (files of the superuser that nobody else may write) or files signed with the platform key.
// The process's /proc entries are read as the caller, who must be allowed to (the superuser,
// or the peer's own user); what cannot be read is refused.
class ProcessCode {
public:
    // The process as it runs `executable` (its fstat), judged in full.
    static Result<std::shared_ptr<ProcessCode>> judge(pid_t pid, const struct stat& executable);

    // Still so, cheaply enough for every frame: its main thread is not traced and, when the
    // size of its code changed, what it maps now is of the kinds allowed; every thread and
    // every mapping at least once a second. Its environment is the one it started with,
    // judged once.
    Status recheck() const;

    // The loader variables that put other code into a program.
    static bool isLoaderVariable(const std::string& entry);

private:
    using FileId = std::pair<dev_t, ino_t>;
    ProcessCode(pid_t pid, FileId executable, FileDescriptor status)
        : pid_(pid), executable_(executable), status_(std::move(status)) {}
    // Every thread's tracer and every mapping.
    Status judgeFully() const;
    Status judgeMappings() const;
    Status judgeFile(const FileId& file, const std::string& path) const;

    pid_t pid_;
    FileId executable_;
    FileDescriptor status_; // the main thread's /proc status, read on every recheck
    mutable std::mutex mutex_;
    mutable std::set<FileId> allowed_; // libraries judged before
    // A tracer of another thread, or code mapped writable as well, changes nothing the main
    // thread's status shows: looked for this often.
    static constexpr int64_t kEveryThreadIntervalNs = 1'000'000'000;
    mutable std::atomic<long> codeKiB_{-1};         // the size of code when last judged
    mutable std::atomic<int64_t> fullyJudgedNs_{0}; // steady clock
};

} // namespace platform::codesign
