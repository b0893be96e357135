#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lockvaultd {

// The lockout journal of one path, shared by every user's model in the process: one cache
// of the whole file under one lock, so a write for one user carries every other user's
// entry as it now is. Each change is written through before the call returns.
class LVLockoutJournal {
public:
    // The journal of a host path; the same object while anyone holds it.
    static std::shared_ptr<LVLockoutJournal> forPath(const std::string& path);

    explicit LVLockoutJournal(std::string path);

    // Re-reads the file; a missing or unreadable file, or one that is not a dictionary,
    // gives an empty journal.
    void reload();
    // The user's entry, empty when there is none.
    platform::Dictionary entry(const std::string& uid);
    // Sets (a value) or removes (none) a key of the user's entry and writes the journal.
    // False, logged, when the file could not be written; the cache keeps the change.
    bool setValue(const std::string& uid, const char* key,
                  const std::optional<platform::Value>& value);

    const std::string& path() const { return path_; }

private:
    void loadLocked();

    const std::string path_;
    std::mutex mutex_;
    platform::Dictionary cache_;
    bool loaded_ = false;
};

} // namespace lockvaultd
