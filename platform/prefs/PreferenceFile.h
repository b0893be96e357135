#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace platform::prefs {

// One property-list file of keys and values as a process sees it: what is on disk, re-read
// whenever the file changed (another process may have written it), with this process's
// unsaved changes on top. Thread-safe.
class PreferenceFile {
public:
    explicit PreferenceFile(std::string hostPath);
    PreferenceFile(const PreferenceFile&) = delete;
    PreferenceFile& operator=(const PreferenceFile&) = delete;

    const std::string& path() const { return path_; }

    // Null when the key has no value.
    Value copyValue(const std::string& key);
    Dictionary copyAll();
    // Pending until synchronize(); a null value removes the key.
    void setValue(const std::string& key, Value value);
    // Merges the pending changes into the file (binary form, atomic replacement, under an
    // flock on "<path>.lock" so writers in other processes keep their keys), then re-reads.
    // Pending changes stay when the write fails.
    bool synchronize();
    // Deletes the file and drops pending changes.
    bool removeAll();

private:
    struct Identity {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t mtimeSeconds = 0;
        int64_t mtimeNanoseconds = 0;
        bool operator==(const Identity&) const = default;
    };

    static std::optional<Identity> identityOf(const std::string& path);
    static Dictionary readDictionary(const std::string& path);
    void refreshIfChanged();
    Dictionary merged() const;

    std::mutex mutex_;
    const std::string path_;
    bool loaded_ = false;
    std::optional<Identity> identity_; // of the file values_ came from; none when absent
    Dictionary values_;
    std::map<std::string, Value> pending_; // null: remove
};

} // namespace platform::prefs
