#pragma once

#include "platform/log/LogSink.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

struct QLLogHandle;

namespace deltatest {

// Collects the delta functions' log lines, debug lines included, for the length of a test.
class DeltaLogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::vector<platform::log::LogLine> lines();
    void clearLines();
    // Whether some line of that function and level carries exactly this message.
    bool logged(const std::string& function, const std::string& message, int level = 3);
    bool loggedContaining(const std::string& text);
    std::string allMessages();

private:
    std::mutex mutex_;
    std::vector<platform::log::LogLine> lines_;
    QLLogHandle* handle_ = nullptr;
};

// One control triple of a patch; z is applied as given, negative moving backwards.
struct Triple {
    uint64_t x = 0;
    uint64_t y = 0;
    int64_t z = 0;
};

std::string bzip2(const std::string& bytes);
std::string encodeTriples(const std::vector<Triple>& triples);
// A BSDIFF40 patch from already compressed blocks.
std::string patchFromBlocks(const std::string& control, const std::string& diff,
                            const std::string& extra, uint64_t newSize);
// A BSDIFF40 patch, with control, diff and extra bytes compressed here.
std::string makePatch(const std::vector<Triple>& triples, const std::string& diff,
                      const std::string& extra, uint64_t newSize);

// Pseudo-random bytes, the same for the same seed.
std::string randomBytes(size_t size, uint64_t seed);

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// Runs a program found on PATH; its exit status, or -1.
int runTool(const std::vector<std::string>& argv);

} // namespace deltatest
