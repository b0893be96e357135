// Sync stream framing through a pipe and a socket pair, written whole and byte by byte.
#include "songlibrary/Daemon/Import/SVDProtoSyncFrameReader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace svdtest {
namespace {

using songvaultd::SVDProtoSyncFrameReader;
using Reader = SVDProtoSyncFrameReader;

// Feeds length-prefixed frames to the reader through a pipe or a socket pair and compares what
// comes out. Channel owns the two descriptors, varint() encodes the length prefixes, and drain()
// collects frames, with a failure recorded as a last entry that starts with "!". The tests
// alternate writes and drains on one thread, so the reader has to keep partial input between
// calls. Closing the write end is what lets it see the end of the stream.
struct Channel {
    int read = -1;
    int write = -1;
    ~Channel() {
        closeWriter();
        if (read >= 0)
            ::close(read);
    }
    void closeWriter() {
        if (write >= 0)
            ::close(write);
        // Marks the end as closed, so the destructor does not close the same number again after
        // the system may have given it to another descriptor.
        write = -1;
    }
};

void open(Channel& channel, bool socket) {
    int fds[2];
    ASSERT_EQ(socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) : ::pipe(fds), 0);
    // A pipe reads from fds[0] and writes to fds[1]; a socket pair works either way round, so one
    // assignment serves both.
    channel.read = fds[0];
    channel.write = fds[1];
    ::fcntl(channel.read, F_SETFL, ::fcntl(channel.read, F_GETFL) | O_NONBLOCK);
}

// The frames read until the reader would block or fails; "!" and the failure's text last.
void drain(Reader& reader, int fd, std::vector<std::string>& seen) {
    // A failure already at the end of seen stops the loop before it reads, so draining a failed
    // stream again adds no second entry.
    while (seen.empty() || seen.back().rfind('!', 0) != 0) {
        platform::Data body;
        std::string failure;
        switch (reader.readFrame(fd, &body, &failure)) {
        case Reader::Status::Frame:
            seen.emplace_back(body.begin(), body.end());
            // This continues the while loop: one read may have buffered several frames, so the
            // reader is asked until it has no more.
            continue;
        case Reader::Status::Failed:
            seen.push_back("!" + failure);
            return;
        case Reader::Status::WouldBlock:
            return;
        }
    }
}

// Writes seven bits per byte, lowest first, with the top bit set on every byte but the last: 300
// becomes 0xAC 0x02, and 0 is a single zero byte.
std::string varint(uint64_t value) {
    std::string out;
    for (; value >= 0x80; value >>= 7)
        out += char(0x80 | (value & 0x7f));
    return out + char(value);
}

struct Case {
    const char* name;
    std::string stream;
    bool closeAfter;
    std::vector<std::string> expected;
};

// The expected failures carry the same "!" that drain() puts before the reader's text.
const std::string kLength = std::string("!") + Reader::kLengthReadFailed;
const std::string kVarint = std::string("!") + Reader::kVarintFailed;
const std::string kObject = std::string("!") + Reader::kObjectReadFailed;

TEST(SVDProtoSyncFrameReaderTest, FramesAndFailuresThroughPipesAndSockets) {
    // Ten continuation bytes already carry 70 bits, more than a 64-bit length can hold, so the
    // eleven-byte varint fails with the stream still open. A length one over the limit is refused
    // without waiting for its body, while one exactly at the limit is valid and yields nothing
    // yet.
    const std::vector<Case> cases = {
        {"two frames, then the end at a boundary",
         "\x02"
         "ab"
         "\x01"
         "c",
         true,
         {"ab", "c", kLength}},
        {"short frames read ahead stay intact",
         std::string("\x01"
                     "a"
                     "\x01"
                     "b") +
             '\0' +
             "\x01"
             "c",
         false,
         {"a", "b", "", "c"}},
        {"a short last frame while the sender stays",
         "\x01"
         "a",
         false,
         {"a"}},
        {"an empty stream", "", true, {kLength}},
        {"eleven varint bytes", std::string(10, '\x80') + "\x01", false, {kVarint}},
        {"a varint cut by the end", "\x80", true, {kVarint}},
        {"a body cut by the end",
         "\x05"
         "ab",
         true,
         {kObject}},
        {"a length over the limit",
         varint(Reader::kDefaultMaxFrameLength + 1) + "x",
         false,
         {kObject}},
        {"a length at the limit waits for its body",
         varint(Reader::kDefaultMaxFrameLength) + "x",
         false,
         {}},
    };
    for (const Case& c : cases)
        for (bool socket : {false, true})
            for (bool byteByByte : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (socket ? ", socket" : ", pipe") +
                             (byteByByte ? ", byte by byte" : ", whole"));
                Channel channel;
                open(channel, socket);
                Reader reader;
                std::vector<std::string> seen;
                const size_t step = byteByByte ? 1 : std::max<size_t>(c.stream.size(), 1);
                for (size_t at = 0; at < c.stream.size(); at += step) {
                    const size_t n = std::min(step, c.stream.size() - at);
                    ASSERT_EQ(::write(channel.write, c.stream.data() + at, n), ssize_t(n));
                    // Draining after every write makes the reader stop and resume at each byte in
                    // the byte-by-byte runs, inside lengths as well as bodies.
                    drain(reader, channel.read, seen);
                }
                if (c.closeAfter)
                    channel.closeWriter();
                // This last drain sees the end of the stream when the writer was closed; otherwise
                // it must add nothing.
                drain(reader, channel.read, seen);
                EXPECT_EQ(seen, c.expected);
                // Nothing is kept of a refused length but the bytes that came with it.
                EXPECT_LE(reader.bufferedBytes(), c.stream.size());
            }
}

// Frames of every size, one longer than a read ahead among them, cut at odd places: each
// comes out whole and in order, across every refill of the buffer.
TEST(SVDProtoSyncFrameReaderTest, ManyFramesCutAnywhereComeOutIntact) {
    std::vector<std::string> frames;
    std::string stream;
    for (size_t i = 0; i < 1200; ++i) {
        // Frame 600 is 100 KiB; the others run from 0 to 299 bytes, for example 9 * 37 = 333 gives
        // 33. Empty frames and both one-byte and two-byte length prefixes are therefore covered.
        const size_t length = i == 600 ? size_t(100) << 10 : (i * 37) % 300;
        // The fill letter changes with each frame, so neighbours that were swapped or merged would
        // not compare equal.
        frames.emplace_back(length, char('a' + i % 26));
        stream += varint(length) + frames.back();
    }
    for (size_t chunk : {size_t(1) << 16, size_t(7919), size_t(5)}) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk));
        Channel channel;
        open(channel, true);
        Reader reader;
        std::vector<std::string> seen;
        for (size_t at = 0; at < stream.size(); at += chunk) {
            const size_t n = std::min(chunk, stream.size() - at);
            // The write end is blocking, so each chunk is drained before the next; writing the
            // whole stream first could fill the socket and hang this single thread.
            ASSERT_EQ(::write(channel.write, stream.data() + at, n), ssize_t(n));
            drain(reader, channel.read, seen);
        }
        EXPECT_EQ(seen, frames);
        EXPECT_EQ(reader.bufferedBytes(), 0u);
    }
}

TEST(SVDProtoSyncFrameReaderTest, AFailedStreamStaysFailed) {
    Channel channel;
    open(channel, false);
    Reader reader;
    std::vector<std::string> seen;
    // The prefix promises five bytes and only two follow, so closing the writer cuts the body
    // short.
    ASSERT_EQ(::write(channel.write,
                      "\x05"
                      "ab",
                      3),
              3);
    channel.closeWriter();
    drain(reader, channel.read, seen);
    platform::Data body;
    std::string failure;
    // Asked again after the failure, the reader must give the same status and text, not wait for
    // more input or start a new frame.
    EXPECT_EQ(reader.readFrame(channel.read, &body, &failure), Reader::Status::Failed);
    EXPECT_EQ(seen, (std::vector<std::string>{kObject}));
    EXPECT_EQ(failure, Reader::kObjectReadFailed);
}

} // namespace
} // namespace svdtest
