/*
 * Copies log lines into a vector from SetUp until TearDown, under a mutex because lines may come
 * from several threads. Tests read copies, so they can look while writers go on.
 */
#pragma once

#include "platform/log/LogSink.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

// Collects every log line of the test through the test sink, and removes the sink after.
class LogCapture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::log::setTestSink([this](const platform::log::LogLine& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    void TearDown() override { platform::log::setTestSink(nullptr); }

    std::vector<platform::log::LogLine> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        // Lets lines() take the lock; holding it here as well would deadlock, since std::mutex is
        // not recursive.
        for (const auto& l : lines())
            out.push_back(l.message);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<platform::log::LogLine> lines_;
};
