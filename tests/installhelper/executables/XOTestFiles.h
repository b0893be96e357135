#pragma once

#include "platform/foundation/Value.h"
#include "platform/log/LogSink.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace xotest {

// Files written into a temporary directory, and every log line captured while it lives.
class XOFiles {
public:
    XOFiles() {
        platform::log::setTestSink([this](const platform::log::LogLine& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line.message);
        });
    }
    ~XOFiles() { platform::log::setTestSink({}); }

    std::string write(const std::string& name, const platform::Data& bytes) const {
        std::string path = dir_.file(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    bool logged(const std::string& text) const {
        std::lock_guard lock(mutex_);
        for (const auto& line : lines_)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    void clearLog() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    const testsupport::TempDir& dir() const { return dir_; }

private:
    testsupport::TempDir dir_{"xo"};
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace xotest
