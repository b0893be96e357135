/*
 * Checks ICS compression against zlib itself. JAVSqueeze output is read back both by zlib's
 * uncompress and by JAVFluff, its size is compared with what compress2 reaches, and damaged input
 * must make JAVFluff return nothing and log zlib's reason. The fixture turns debug logging on and
 * collects the "ics" lines, which the tests read through lines() after the calls.
 */
#include "calendarsync/JXDataAgendakitSync.h"

#include "platform/log/LogSink.h"
#include "platform/log/Logger.h"

#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

class IcsCompressionTest : public ::testing::Test {
protected:
    // The compression line is a debug line.
    void SetUp() override {
        platform::log::Logger::setDebugEnabled(true);
        // The sink holds a pointer to this fixture, so TearDown has to remove it before the
        // fixture is destroyed. It locks mutex_ itself, so a test must not hold that lock while
        // calling code that logs.
        platform::log::setTestSink([this](const platform::log::LogLine& line) {
            std::lock_guard lock(mutex_);
            if (line.name == "com.velbin.agendakitsync" && line.category == "ics")
                lines_.push_back(line.message);
        });
    }
    void TearDown() override {
        platform::log::setTestSink({});
        platform::log::Logger::setDebugEnabled(false);
    }

    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// The fixed seed gives the same bytes on every run. Random bytes hardly compress, so they exercise
// the case where the output is about as long as the input.
static std::vector<uint8_t> randomBytes(size_t size) {
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes)
        b = uint8_t(random());
    return bytes;
}

TEST_F(IcsCompressionTest, RoundTrips) {
    // The text comes to 94890 bytes, well past the 32768-byte maximum of a zlib window.
    std::string ics;
    for (int i = 0; i < 2000; ++i)
        ics += "BEGIN:VEVENT\r\nSUMMARY:Standup " + std::to_string(i) + "\r\nEND:VEVENT\r\n";
    // Sizes on both sides of the window widths.
    const std::vector<std::vector<uint8_t>> inputs = {
        {},
        {'A'},
        randomBytes(512),
        randomBytes(513),
        std::vector<uint8_t>(ics.begin(), ics.begin() + 3000),
        randomBytes(40000),
        std::vector<uint8_t>(ics.begin(), ics.end()),
        randomBytes(16384 * 3 + 11)};
    for (const auto& input : inputs) {
        auto squeezed = JAVSqueeze(input);
        ASSERT_TRUE(squeezed);
        // Plain zlib format: zlib itself reads it back.
        std::vector<uint8_t> check(input.size() + 1);
        uLongf length = check.size();
        ASSERT_EQ(uncompress(check.data(), &length, squeezed->data(), squeezed->size()), Z_OK);
        EXPECT_EQ(length, input.size());
        auto fluffed = JAVFluff(*squeezed);
        ASSERT_TRUE(fluffed);
        EXPECT_EQ(*fluffed, input);
    }
    auto text = lines();
    ASSERT_FALSE(text.empty());
    // The last input has 16384 * 3 + 11 = 49163 bytes. The compressed size after the arrow is left
    // open.
    EXPECT_EQ(text.back().rfind("Compressed ICS 49163->", 0), 0u) << text.back();
}

// The window is sized to the text, never so narrow that a repeat goes unmatched: a text that is
// one random half twice deflates as small as with zlib's full window, at every size.
TEST_F(IcsCompressionTest, ANarrowWindowLosesNoMatch) {
    // The second half repeats the first at a distance of exactly half bytes, so a window narrower
    // than that could not reach back to it.
    for (size_t half : {100, 125, 250, 1915, 1950, 10000, 16000}) {
        auto input = randomBytes(half);
        input.insert(input.end(), input.begin(), input.end());
        auto squeezed = JAVSqueeze(input);
        ASSERT_TRUE(squeezed) << half;
        std::vector<uint8_t> full(compressBound(uLong(input.size())));
        uLongf length = full.size();
        ASSERT_EQ(compress2(full.data(), &length, input.data(), uLong(input.size()),
                            Z_DEFAULT_COMPRESSION),
                  Z_OK);
        EXPECT_LE(squeezed->size(), length) << half;
        // Without the match, the output would be about twice half. For half = 100 the limit is 125
        // bytes, against some 200 for unmatched random data.
        EXPECT_LT(squeezed->size(), half + half / 4) << half;
    }
}

TEST_F(IcsCompressionTest, BadInputFailsWithZlibsText) {
    auto good = *JAVSqueeze(std::vector<uint8_t>(100000, 'x'));
    struct Case {
        const char* what;
        std::vector<uint8_t> input;
        const char* zlibText;
    };
    // Input that ends too soon, be it empty or cut in the middle, gives a buffer error. The last
    // stream asks for a preset dictionary, which JAVFluff has no parameter to supply.
    const Case cases[] = {
        {"not zlib", {'B', 'E', 'G', 'I', 'N', ':'}, "incorrect header check"},
        {"empty", {}, "buffer error"},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)),
         "buffer error"},
        {"dictionary", {0x78, 0xbb, 0x00, 0x00, 0x00, 0x01}, "need dictionary"},
    };
    for (const auto& c : cases) {
        {
            // The lock ends with this inner block: JAVFluff logs through the sink, which takes the
            // same mutex. Clearing also drops the line left by the compression above, so exactly
            // one line is expected per case.
            std::lock_guard lock(mutex_);
            lines_.clear();
        }
        EXPECT_FALSE(JAVFluff(c.input)) << c.what;
        auto text = lines();
        ASSERT_EQ(text.size(), 1u) << c.what;
        EXPECT_EQ(text[0].rfind("Aborting ICS decompression: ", 0), 0u) << text[0];
        EXPECT_EQ(text[0], std::string("Aborting ICS decompression: ") + c.zlibText);
    }
}

} // namespace
