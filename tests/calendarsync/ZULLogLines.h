/*
 * Captures the log messages of the process through the platform's test sink. The constructor
 * installs a callback that stores each message under a mutex and wakes waiters, and the destructor
 * replaces it with an empty one. Tests then count matches at once or block until enough have come.
 */
#pragma once

#include "platform/log/LogSink.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace calendarsynctest {

// The messages every log of the process writes while the object lives.
class ZULLogLines {
public:
    ZULLogLines() {
        platform::log::setTestSink([this](const platform::log::LogLine& line) {
            std::lock_guard lock(mutex_);
            messages_.push_back(line.message);
            changed_.notify_all();
        });
    }
    ~ZULLogLines() { platform::log::setTestSink({}); }
    ZULLogLines(const ZULLogLines&) = delete;
    ZULLogLines& operator=(const ZULLogLines&) = delete;

    // Counts messages and not occurrences: a message holding the fragment twice adds one.
    size_t count(const std::string& fragment) const {
        std::lock_guard lock(mutex_);
        size_t n = 0;
        for (const auto& m : messages_)
            n += m.find(fragment) != std::string::npos;
        return n;
    }
    // Waits (bounded) until `n` lines hold the fragment.
    bool waitFor(const std::string& fragment, size_t n = 1) {
        std::unique_lock lock(mutex_);
        // The predicate rescans the whole list, so messages stored before the call count too.
        // False means 20 seconds passed without n matches.
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
            size_t found = 0;
            for (const auto& m : messages_)
                found += m.find(fragment) != std::string::npos;
            return found >= n;
        });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> messages_;
};

} // namespace calendarsynctest
