#pragma once

#include "platform/foundation/Result.h"

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// Replaces path with contents so that a reader sees the old file or the new one, never a
// mix: a temporary file beside it, fsync, rename, fsync of the directory.
Status writeFileAtomically(const std::string& path, std::string_view contents, mode_t mode = 0644);

// Work on the written temporary file before it is synced (its protection class, say); an
// error fails the write and removes the temporary.
using AtomicFilePreparer = std::function<Status(int fd)>;
Status writeFileAtomically(const std::string& path, std::string_view contents, mode_t mode,
                           const AtomicFilePreparer& prepare);

// The same without either fsync, for a file a boot drops anyway (under /.sim/volatile): a
// reader still sees the old file or the new one, but a crash may leave either on disk.
Status replaceFileUnsynced(const std::string& path, std::string_view contents, mode_t mode = 0644);

// The steps of an atomic write, in order.
enum class AtomicWriteStep { TemporaryCreated, Written, Prepared, Synced, Renamed };
// Calls observer after each step of every atomic write in this process; an empty one ends it.
// Tests kill a writer there to show a reader never sees a torn file.
void observeAtomicWriteStepsForTesting(std::function<void(AtomicWriteStep)> observer);

// Reads a whole file, refusing anything larger than maxBytes.
Result<std::string> readFile(const std::string& path, size_t maxBytes = 256u << 20);
// The same, refusing a link in the last component and anything but a regular file: for a
// privileged reader of a file in a directory a less trusted user can write.
Result<std::string> readFileNoFollow(const std::string& path, size_t maxBytes = 256u << 20);

} // namespace platform
