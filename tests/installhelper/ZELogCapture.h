#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/log/LogSink.h"

namespace installhelpertest {

// Every log line written while the object lives, whether or not a handle is open.
class ZELogCapture {
public:
    ZELogCapture() {
        platform::log::setTestSink([this](const platform::log::LogLine& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~ZELogCapture() { platform::log::setTestSink({}); }
    ZELogCapture(const ZELogCapture&) = delete;
    ZELogCapture& operator=(const ZELogCapture&) = delete;

    std::vector<platform::log::LogLine> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool has(const std::string& fragment, int level = -1) const {
        return find(fragment, level).has_value();
    }
    // The first line whose message holds the fragment (at that level, unless -1).
    std::optional<platform::log::LogLine> find(const std::string& fragment, int level = -1) const {
        std::lock_guard lock(mutex_);
        for (const auto& line : lines_) {
            if (line.message.find(fragment) != std::string::npos &&
                (level < 0 || line.level == level))
                return line;
        }
        return std::nullopt;
    }

private:
    mutable std::mutex mutex_;
    std::vector<platform::log::LogLine> lines_;
};

} // namespace installhelpertest
