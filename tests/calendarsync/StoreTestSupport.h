#pragma once

#include "platform/log/LogSink.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace storetest {

// The calendar sync daemon's log lines, captured while the object lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<platform::log::LogLine> lines() const;
    // Lines whose message contains `text`.
    size_t count(const std::string& text) const;
    size_t countAtLevel(const std::string& text, int level) const;
    void clear();

private:
    // Shared with the sink: a line logged on another thread as the capture goes still lands.
    struct Lines {
        std::mutex mutex;
        std::vector<platform::log::LogLine> lines;
    };
    std::shared_ptr<Lines> state_ = std::make_shared<Lines>();
};

// A fresh device root with no pairing (no hopd: the registry answers none), private
// arguments shown in the log.
class NoPairingTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    testsupport::TempDir root_{"calstore"};
    LogCapture log_;
};

} // namespace storetest
