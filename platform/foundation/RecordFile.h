#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <string>
#include <sys/types.h>

namespace platform {

// A property list that processes of one root share (a stand-in that records calls and the
// test that reads them back): read whole under a shared FileLock on lockPath, and edited
// read-modify-write under the exclusive one, so that no writer loses another's change.
class RecordFile {
public:
    // Volatile: a record under /.sim/volatile, which a boot drops, is replaced without syncs.
    enum class Durability { Synced, Volatile };

    RecordFile(std::string path, std::string lockPath, mode_t mode = 0644,
               Durability durability = Durability::Synced);

    const std::string& path() const { return path_; }

    // The file's value; null when it is missing or holds no property list.
    Value read() const;
    // Makes the parent directory, reads the value (null as read() has it) and gives it to
    // edit; when edit answers true, writes it back atomically in binary form and calls
    // written, both still under the lock. False when the lock or the write fails. The lock file
    // takes the mode of the file.
    bool update(const std::function<bool(Value&)>& edit,
                const std::function<void()>& written = {}) const;

private:
    Value readUnlocked() const;

    std::string path_;
    std::string lockPath_;
    mode_t mode_;
    Durability durability_;
};

} // namespace platform
