#pragma once

#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>

namespace platform::extractor {

// What keeps writers working side by side to the archive's order. The entries' headers (where
// the links along a path are checked, parent directories made, the umask read and the file
// created) are written one at a time in archive order, so each sees what every earlier entry
// made; only data and the closing of files overlap. Once an entry fails, nothing after it is
// written.
class EntryOrder {
public:
    static constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();

    // Waits until every earlier entry's header is written; false when an earlier entry failed.
    bool awaitHeaderTurn(uint64_t entry);
    void headerWritten(uint64_t entry);
    void failed(uint64_t entry);
    // An earlier entry failed: this one is not to be written.
    bool dropped(uint64_t entry) const;

private:
    mutable std::mutex mutex_;
    std::condition_variable turn_;
    uint64_t nextHeader_ = 0;
    uint64_t firstFailed_ = kNone;
};

} // namespace platform::extractor
