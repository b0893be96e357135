/*
 * Turns fixture clips into GIF files, by path and by descriptor, and reads the result back with a
 * small block parser. The parser walks the file from header to trailer without decoding pixels,
 * and its summary gives the tests the size, the frame count and the presence of colour tables.
 * Failures are checked through the completion callback, which must report them even when the input
 * has no video.
 */
#include "platform/media/QIAnimatedImageWriter.h"

#include "tests/platform/media/MediaTestFiles.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

using namespace platform::media;
using mediatest::fixtures;
using mediatest::scratchPath;

namespace {

// What a GIF's blocks say: its size, its frames and whether each has a colour table.
struct GifSummary {
    int width = 0, height = 0;
    int frames = 0;
    // Stays true for a file without frames, so it means something only together with the frame
    // count.
    bool everyFrameHasColours = true;
    bool wellFormed = false;
};

// Steps over a chain of sub-blocks, each a length byte and that many data bytes, up to the zero
// length that ends it. With 02 xx xx 00 at index 5 it goes to 8 and returns 9. If the data ends
// early the result lies past the end, which stops the caller's loop.
size_t skipSubBlocks(const std::string& b, size_t at) {
    while (at < b.size() && b[at] != 0)
        at += 1 + uint8_t(b[at]);
    return at + 1;
}

GifSummary summarise(const std::string& b) {
    GifSummary s;
    // The signature and the screen descriptor take 6 + 7 = 13 bytes; anything shorter can't be
    // indexed below.
    if (b.size() < 13 || b.compare(0, 6, "GIF89a") != 0)
        return s;
    // Numbers in a GIF are little-endian: 40 01 gives 0x40 + 0x100 = 320. The casts keep bytes
    // above 0x7F from turning negative where char is signed.
    auto u16 = [&b](size_t at) { return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8; };
    s.width = u16(6);
    s.height = u16(8);
    bool global = uint8_t(b[10]) & 0x80;
    // The low three bits n stand for 2^(n+1) colours of three bytes: n = 7 gives 3 << 8 = 768
    // bytes, so the blocks begin at 781.
    size_t at = 13 + (global ? 3u << ((uint8_t(b[10]) & 7) + 1) : 0);
    while (at < b.size()) {
        uint8_t block = uint8_t(b[at]);
        if (block == 0x3B) {
            s.wellFormed = true;
            return s;
        }
        if (block == 0x21) {
            // An extension has its introducer and label before the sub-blocks, hence the two
            // bytes.
            at = skipSubBlocks(b, at + 2);
        } else if (block == 0x2C && at + 10 <= b.size()) {
            uint8_t packed = uint8_t(b[at + 9]);
            bool local = packed & 0x80;
            // A frame may use the global table or bring its own; one frame with neither clears the
            // flag for good.
            s.everyFrameHasColours &= global || local;
            ++s.frames;
            at += 10 + (local ? 3u << ((packed & 7) + 1) : 0);
            at = skipSubBlocks(b, at + 1); // past the LZW code size, then the data
        } else {
            // An unknown block, or a frame descriptor cut short, ends the walk with wellFormed
            // still false.
            return s;
        }
    }
    return s;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(QIAnimatedImageWriterTest, FramesArePalettisedAtOurRateAndSizeTurnedAsShown) {
    std::string out = scratchPath("clip.gif");
    std::vector<double> fractions;
    bool succeeded = false;
    QICreateGIFFromVideoURL(
        fixtures().rotatedClip(), out, [&fractions](double f, bool&) { fractions.push_back(f); },
        [&succeeded](bool ok) { succeeded = ok; });
    ASSERT_TRUE(succeeded);
    GifSummary gif = summarise(readAll(out));
    ASSERT_TRUE(gif.wellFormed);
    EXPECT_EQ(gif.width, 240); // the clip is shown 240x320
    EXPECT_EQ(gif.height, 320);
    // The clip lasts about two seconds; one frame either way allows for rounding at its ends.
    EXPECT_NEAR(gif.frames, 2 * kQIAnimatedImageFramesPerSecond, 1);
    EXPECT_TRUE(gif.everyFrameHasColours);
    ASSERT_FALSE(fractions.empty());
    EXPECT_EQ(fractions.back(), 1.0);
}

TEST(QIAnimatedImageWriterTest, WritesThroughDescriptors) {
    std::string out = scratchPath("fd.gif");
    int in = ::open(fixtures().rotatedClip().c_str(), O_RDONLY | O_CLOEXEC);
    int fd = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(in, 0);
    ASSERT_GE(fd, 0);
    bool succeeded = false;
    QICreateGIFFromVideoDescriptor(in, fd, {}, [&succeeded](bool ok) { succeeded = ok; });
    ::close(in);
    ::close(fd);
    EXPECT_TRUE(succeeded);
    GifSummary gif = summarise(readAll(out));
    EXPECT_TRUE(gif.wellFormed);
    EXPECT_GT(gif.frames, 1);
}

TEST(QIAnimatedImageWriterTest, StopFlagOrNoVideoEndsInFailure) {
    struct Case {
        const char* name;
        std::string input;
        bool stopAtOnce;
    } cases[] = {
        {"stopped", fixtures().rotatedClip(), true},
        {"audio only", fixtures().audioOnly(), false},
        {"truncated", fixtures().truncatedClip(), false},
        {"absent", scratchPath("absent.mov"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        // Both start at the opposite of what is expected, so the checks can't pass unless the
        // callback ran and reported failure.
        bool completed = false, succeeded = true;
        QICreateGIFFromVideoURL(
            c.input, scratchPath("failed.gif"),
            [&calls, &c](double, bool& stop) {
                ++calls;
                stop = c.stopAtOnce;
            },
            [&](bool ok) {
                completed = true;
                succeeded = ok;
            });
        EXPECT_TRUE(completed);
        EXPECT_FALSE(succeeded);
        if (c.stopAtOnce) {
            // The stop flag is set in the first progress call, so a second call would show that it
            // was not obeyed at once.
            EXPECT_EQ(calls, 1);
        }
    }
}

} // namespace
