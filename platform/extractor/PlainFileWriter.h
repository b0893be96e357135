#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

struct archive_entry;

namespace platform::extractor {

// Writes the bulk of an archive, its plain files, with a handful of calls each: one openat2
// that creates the file beneath the root and refuses a link anywhere on its path, the data,
// the times, close. What it cannot create that way (a parent still missing, a name already
// taken, a link on the way, a name above the root) it leaves to the disk writer, which makes
// parents, replaces what may be replaced and refuses the rest.
class PlainFileWriter {
public:
    // `umask` is the one the disk writer applies; `startTime` its stand-in for a time the
    // entry lacks.
    PlainFileWriter(int rootFd, mode_t umask, time_t startTime);
    ~PlainFileWriter();
    PlainFileWriter(const PlainFileWriter&) = delete;
    PlainFileWriter& operator=(const PlainFileWriter&) = delete;

    // True: the entry's file was created and takes its data here. False: nothing was made,
    // and the entry is the disk writer's.
    bool open(archive_entry* entry);
    // On failure `error` says why and the file stays as far as it got.
    bool write(const void* block, size_t size, int64_t offset, std::string& error);
    // Extends the file to the entry's size past a final hole, sets its times and closes it.
    bool finish(std::string& error);

private:
    void closeFile();

    const int rootFd_;
    const mode_t umask_;
    const time_t startTime_;
    int fd_ = -1;
    int64_t size_ = -1;      // the entry's size, when the archive gives one
    uint64_t written_ = 0;   // where the data written so far ends
    bool setTimes_ = false;
    timespec times_[2]{};    // access, modification
};

} // namespace platform::extractor
