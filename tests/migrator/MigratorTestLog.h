#pragma once

#include "platform/log/LogSink.h"
#include "platform/log/Logger.h"

#include <mutex>
#include <string>
#include <vector>

namespace carryover_test {

// The migration framework's log lines while it lives, private arguments and debug lines shown.
class MigratorTestLog {
public:
    MigratorTestLog() {
        platform::log::Logger::setShowPrivate(true);
        platform::log::Logger::setDebugEnabled(true);
        platform::log::setTestSink([this](const platform::log::LogLine& line) {
            if (line.name != "com.velbin.migration")
                return;
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~MigratorTestLog() { platform::log::setTestSink({}); }

    // Lines of that level that begin with the text.
    size_t count(int level, const std::string& start) const {
        std::lock_guard lock(mutex_);
        size_t n = 0;
        for (const auto& line : lines_)
            n += line.level == level && line.message.rfind(start, 0) == 0;
        return n;
    }
    std::vector<std::string> messages() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& line : lines_)
            out.push_back(line.message);
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<platform::log::LogLine> lines_;
};

} // namespace carryover_test
