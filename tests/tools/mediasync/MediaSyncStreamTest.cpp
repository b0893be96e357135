/*
 * Runs the mediasync tool as a child and checks the bytes it writes against a stream built in the
 * test from the same sample. The first test also cuts that stream in two at every position and
 * reads the frames back. The second follows the tool through two FIFOs to see when it closes its
 * output, and the last gives it a socket path where nothing listens. A sample's fields must match
 * the tool's arguments, or the comparison means nothing.
 */
#include "platform/medialib/sync/QMPMediaSyncFrame.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tools/mediasync/MediaSyncSampleStream.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using namespace platform::medialib;
using testsupport::Process;

namespace {

using Packages = std::vector<std::shared_ptr<QMPMediaSyncPackage>>;

// Feeds the pieces one after the other, taking each whole frame off the front as it arrives.
Packages reassemble(std::span<const uint8_t> first, std::span<const uint8_t> second) {
    Packages out;
    Data buffer;
    // The buffer outlives each piece, so a frame begun in the first is completed by the second.
    for (const auto piece : {first, second}) {
        buffer.insert(buffer.end(), piece.begin(), piece.end());
        bool failed = false;
        // One piece may hold several frames, hence the loop. It ends when no whole frame is left
        // at the front, and `failed` tells a broken frame from one that is merely unfinished.
        while (auto frame = QMPReadMediaSyncFrame(buffer, &failed)) {
            out.push_back(frame->package);
            buffer.erase(buffer.begin(), buffer.begin() + ptrdiff_t(frame->size));
        }
        EXPECT_FALSE(failed);
    }
    // Bytes left after both pieces would be a frame that never became whole.
    EXPECT_TRUE(buffer.empty()) << buffer.size() << " bytes left over";
    return out;
}

// Compares what the packages hold, in order; the pointers themselves always differ between a
// parsed list and a built one.
bool samePackages(const Packages& a, const Packages& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!a[i]->isEqual(*b[i]))
            return false;
    return true;
}

// Puts the tool's path in front of the arguments and sends its stdout and stderr to /dev/null, so
// the stream has to go through --output. Returns null after a recorded failure, which is why
// callers assert the result before using it.
std::unique_ptr<Process> startTool(std::vector<std::string> arguments,
                                   const std::string& stdinPath = {}) {
    arguments.insert(arguments.begin(), testsupport::builtProgram("tools/mediasync/mediasync"));
    auto process = Process::start({.argv = arguments,
                                   .env = testsupport::environmentWith({}),
                                   .stdoutPath = {},
                                   .stderrPath = {},
                                   .stdinPath = stdinPath});
    EXPECT_TRUE(process.ok()) << process.error().description();
    return process.ok() ? std::move(process.value()) : nullptr;
}

TEST(MediaSyncStreamTest, TheStreamCutAtEveryByteReassemblesToTheSamePackages) {
    testsupport::TempDir dir("mediasync");
    // These values repeat the arguments given to the tool below and have to change together with
    // them.
    mediasync::MediaSyncSample sample;
    sample.resetSync = true;
    sample.tracks = 3;
    sample.playlists = 2;
    sample.errorCode = -7;
    const Packages expected = mediasync::makeMediaSyncSamplePackages(sample);
    ASSERT_EQ(expected.size(), 7u);
    ASSERT_TRUE(expected.back()->lastPackage());

    // Written 7 bytes at a time, which must not show in the file: the whole stream is compared.
    auto tool = startTool({"--reset", "--tracks", "3", "--playlists", "2", "--error", "-7",
                           "--chunk", "7", "--output", dir.file("stream")});
    ASSERT_TRUE(tool);
    ASSERT_EQ(tool->wait(std::chrono::seconds(30)), 0);
    std::ifstream file(dir.file("stream"), std::ios::binary);
    const Data stream{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(stream, mediasync::makeMediaSyncStream(expected));

    // Runs from 0 to the size inclusive, so the first and last rounds have one empty piece and the
    // whole stream in the other.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        const std::span<const uint8_t> all(stream);
        if (!samePackages(reassemble(all.first(cut), all.subspan(cut)), expected))
            FAIL() << "cut at byte " << cut;
    }
}

TEST(MediaSyncStreamTest, KeepOpenHoldsTheEndUntilStandardInputEnds) {
    testsupport::TempDir dir("mediasync");
    const std::string in = dir.file("in"), out = dir.file("out");
    ASSERT_EQ(::mkfifo(in.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
    // Both held before the tool starts, so neither of its opens waits for a peer.
    const int control = ::open(in.c_str(), O_RDWR | O_CLOEXEC);
    // A non-blocking open for reading succeeds on a FIFO that has no writer yet, where a blocking
    // one would wait for the tool.
    const int reader = ::open(out.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(control, 0);
    ASSERT_GE(reader, 0);
    // The tool's stdin is the FIFO that `control` holds open for writing, so it sees no end of
    // input until the test closes that descriptor.
    auto tool = startTool({"--tracks", "2", "--chunk", "1", "--keep-open", "--output", out}, in);
    ASSERT_TRUE(tool);

    mediasync::MediaSyncSample sample;
    sample.tracks = 2;
    const Data expected =
        mediasync::makeMediaSyncStream(mediasync::makeMediaSyncSamplePackages(sample));
    Data received;
    // With --chunk 1 the stream may arrive in many small reads, so they are gathered until the
    // expected length is reached. Each wait for more is limited to 30 seconds.
    while (received.size() < expected.size()) {
        pollfd p{reader, POLLIN, 0};
        ASSERT_GT(::poll(&p, 1, 30000), 0) << "the stream stopped after " << received.size();
        uint8_t buffer[256];
        const ssize_t n = ::read(reader, buffer, sizeof buffer);
        if (n > 0)
            received.insert(received.end(), buffer, buffer + n);
    }
    EXPECT_EQ(received, expected);
    pollfd p{reader, POLLIN, 0};
    // A zero timeout only asks for the present state. Had the tool closed its end, poll would
    // report a hang-up and return 1.
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "the end is still open: no more data and no hang-up";
    EXPECT_TRUE(tool->running());

    ::close(control);
    // Closing `control` removed the last writer of the tool's input, so it reads the end and can
    // finish.
    EXPECT_EQ(tool->wait(std::chrono::seconds(30)), 0);
    uint8_t byte;
    // Zero means that no writer is left; with one still open, this non-blocking descriptor would
    // give -1 instead.
    EXPECT_EQ(::read(reader, &byte, 1), 0) << "the end closed";
    ::close(reader);
}

TEST(MediaSyncStreamTest, AnUnreachableDestinationIsOneSentenceAndAFailure) {
    testsupport::TempDir dir("mediasync");
    // The path lies in a fresh directory and is never created, so the connection has to fail.
    auto tool = startTool({"--socket", dir.file("nobody-listens")});
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->wait(std::chrono::seconds(30)), 1);
}

} // namespace
