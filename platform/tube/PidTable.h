#pragma once

#include "platform/foundation/Result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

namespace platform::tube {

// A file of two 64-bit words per pid, shared through mmap between one writer (a root process:
// simkernel for process images, svcmgr for personas) and any number of readers, so that a
// reader looks a pid up without a system call. Word `key` 0 means "no entry"; the writer
// clears it while it changes the other word, and a reader retries on a changing key.
class PidTable {
public:
    struct Row {
        uint64_t key = 0;
        uint64_t value = 0;
    };

    // The tables: process images and the executable file of each, kept by simkernel, and the
    // personas svcmgr started processes in. Under the runtime directory, so a boot empties them.
    static std::string imagesPath();
    static std::string imageFilesPath();
    static std::string personasPath();

    // Made (or truncated) by the writer, sized for the host's pid_max, readable by everyone.
    static Result<std::shared_ptr<PidTable>> create(const std::string& path);
    static Result<std::shared_ptr<PidTable>> openReadOnly(const std::string& path);
    ~PidTable();
    PidTable(const PidTable&) = delete;
    PidTable& operator=(const PidTable&) = delete;

    // Field 22 of /proc/<pid>/stat, clock ticks since boot: the same across exec, another for
    // a reused pid. 0 when the process is gone.
    static uint64_t processStartTime(pid_t pid);

    // One row of the table at `path`, read without mapping it; empty when there is none.
    static Row lookup(const std::string& path, pid_t pid);

    Row read(pid_t pid) const;
    void write(pid_t pid, Row row);
    void clear(pid_t pid) { write(pid, {}); }
    size_t capacity() const { return rows_; }

private:
    PidTable(uint64_t* words, size_t rows) : words_(words), rows_(rows) {}

    uint64_t* words_;
    size_t rows_;
};

} // namespace platform::tube
