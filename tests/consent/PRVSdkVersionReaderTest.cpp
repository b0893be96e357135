#include "consent/PRVSdkVersionReader.h"

#include "platform/log/LogSink.h"
#include "tests/support/TempDir.h"
#include "tools/xosign/XOBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>

using namespace grantd;
using platform::Data;

namespace {

void put32(Data& data, size_t at, uint32_t value) { std::memcpy(data.data() + at, &value, 4); }

// Where the slice's SDK command starts.
size_t sdkCommandAt(const Data& slice, uint32_t sdk) {
    const uint32_t pattern[2] = {0x30, 16};
    for (size_t at = 0; at + 16 <= slice.size(); at += 4) {
        uint32_t words[4];
        std::memcpy(words, slice.data() + at, 16);
        if (words[0] == pattern[0] && words[1] == pattern[1] && words[3] == sdk)
            return at;
    }
    return 0;
}

Data slice(bool is64, uint32_t sdk) {
    auto layout = xosign::sliceLayout(12, 9, is64);
    layout.sdkVersion = sdk;
    return xosign::buildSlice(layout);
}

class PRVSdkVersionReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::log::setTestSink([this](const platform::log::LogLine& line) {
            std::lock_guard lock(mutex);
            lastLine = line.message;
        });
    }
    void TearDown() override { platform::log::setTestSink({}); }

    std::string write(const Data& data, const std::string& name = "exe") {
        std::string path = dir.file(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        return path;
    }

    testsupport::TempDir dir{"grantd-sdk"};
    std::mutex mutex;
    std::string lastLine;
};

TEST_F(PRVSdkVersionReaderTest, ReadsTheVersionCommandOfBothHeaderSizes) {
    struct Case {
        const char* name;
        bool is64;
        uint32_t command;
        uint32_t sdk;
        uint32_t expected;
    };
    const Case cases[] = {
        {"32-bit, the watch's command adds 7 majors", false, 0x30, 0x30000, 0xA0000},
        {"64-bit, the watch's command", true, 0x30, 0x40100, 0xB0100},
        {"32-bit, another platform's command", false, 0x24, 0x90000, 0x90000},
        {"64-bit, another platform's command", true, 0x2F, 0xB0000, 0xB0000},
        {"no version command", false, 0x99, 0x90000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Data file = slice(c.is64, c.sdk);
        put32(file, sdkCommandAt(file, c.sdk), c.command);
        uint32_t version = 1;
        EXPECT_EQ(read_sdk_version(write(file), 0, 0, &version), 1);
        EXPECT_EQ(version, c.expected);
    }
}

TEST_F(PRVSdkVersionReaderTest, ReadsTheSliceAtItsOffset) {
    Data file(4096, 0xAB);
    Data thin = slice(true, 0x30000);
    file.insert(file.end(), thin.begin(), thin.end());
    uint32_t version = 0;
    EXPECT_EQ(read_sdk_version(write(file), 4096, 0, &version), 1);
    EXPECT_EQ(version, 0xA0000u);
    EXPECT_EQ(read_sdk_version(write(file), 0, 0, &version), 0);
}

TEST_F(PRVSdkVersionReaderTest, RefusesEveryInconsistency) {
    const Data good = slice(false, 0x30000);
    const size_t command = sdkCommandAt(good, 0x30000);
    struct Case {
        const char* name;
        std::function<void(Data&)> damage;
        const char* line;
    };
    const Case cases[] = {
        {"a count past the commands area",
         [&](Data& d) {
             put32(d, 16, 50);
             put32(d, command, 0x99); // no version command ends the walk early
         },
         "load command truncated for "},
        {"a command size below 8", [&](Data& d) { put32(d, 28 + 4, 4); }, "load command broken for "},
        {"a command running past the area", [&](Data& d) { put32(d, 28 + 4, 0x100000); },
         "load command broken for "},
        {"a version command cut at the area's end",
         [&](Data& d) {
             put32(d, 20, uint32_t(command - 28 + 12)); // commands end inside the SDK command
             put32(d, command + 4, 12);
         },
         "version command truncated for "},
        {"commands bigger than the cap", [](Data& d) { put32(d, 20, kPRVMaxLoadCommandsSize + 1); },
         "can't allocate buffer for "},
        {"commands past the file", [](Data& d) { d.resize(100); }, "can't allocate buffer for "},
        {"spooky magic", [](Data& d) { put32(d, 0, 0x464C457F); }, "spooky magic for "},
        {"a short header", [](Data& d) { d.resize(20); }, "failed to read header from "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Data file = good;
        c.damage(file);
        uint32_t version = 7;
        EXPECT_EQ(read_sdk_version(write(file), 0, 0, &version), 0);
        std::lock_guard lock(mutex);
        EXPECT_EQ(lastLine.rfind(c.line, 0), 0u) << lastLine;
    }
    uint32_t version = 0;
    EXPECT_EQ(read_sdk_version(dir.file("missing"), 0, 0, &version), 0);
    EXPECT_EQ(lastLine.rfind("failed to open \"", 0), 0u) << lastLine;
}

} // namespace
