// The sync stream import through the daemon: streams through a FIFO and a Unix socket, whole
// and byte by byte, what they leave in the library, and the streams that must fail.
#include "platform/medialib/sync/QMPMediaSyncFrame.h"
#include "tests/songlibrary/SongvaultdProcessFixture.h"
#include "tools/mediasync/MediaSyncSampleStream.h"
#include "tools/mediasync/MediaSyncStreamWriter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace svdtest {
namespace {

using Lines = std::vector<std::string>;
using platform::medialib::QMPMediaSyncPackage;
using Packages = std::vector<std::shared_ptr<QMPMediaSyncPackage>>;

// Compared as a prefix, so further text after it on the line is accepted.
const char* kFailed = "import I1 error local the daemon answered failure without an error";

enum class Channel { Fifo, Socket };

// The sender's end of a stream: a thread that waits for songvaultctl to open the FIFO or to
// connect to the socket, writes the bytes, and closes its end, or holds it until released.
class StreamSender {
public:
    // Creates the FIFO or the listening socket before the constructor returns, so the path exists
    // by the time the caller starts songvaultctl. The unlink comes first because a leftover from
    // an earlier round would make mkfifo or bind fail: the tests reuse one path per channel.
    StreamSender(Channel channel, std::string path, platform::Data bytes, size_t chunk,
                 bool holdOpen)
        : channel_(channel), path_(std::move(path)), bytes_(std::move(bytes)), chunk_(chunk),
          holdOpen_(holdOpen) {
        ::unlink(path_.c_str());
        if (channel_ == Channel::Fifo)
            EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0) << std::strerror(errno);
        else
            listen();
        // Started last, since the thread reads listener_, which listen() sets for a socket.
        thread_ = std::thread([this] { send(); });
    }
    // The release must come before the join: a thread still waiting for a reader, or holding its
    // end open, goes on until released_ is set. The listener is closed after the join because
    // open() polls it.
    ~StreamSender() {
        release();
        thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
        ::unlink(path_.c_str());
    }
    // May be called more than once. Tests call it as soon as songvaultctl is done, and the
    // destructor calls it again. It also ends the wait for a reader that did not come.
    void release() { released_ = true; }

private:
    // The address is zeroed and one byte less than sun_path is copied, so the name stays
    // terminated. A backlog of 1 is enough, as one reader connects to each sender.
    void listen() {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 1), 0);
    }
    // The writer's end once the reader is there; -1 when it never came.
    int open() {
        // Each try waits about 10 ms, in poll for a socket or in the sleep for a FIFO, so 3000
        // tries give the reader roughly 30 s. Checking released_ each time lets the destructor end
        // the wait early.
        for (int tries = 0; tries < 3000 && !released_; ++tries) {
            if (channel_ == Channel::Fifo) {
                // A non-blocking open for writing fails while no reader has the FIFO open, which
                // allows a retry. A blocking open would sit in the kernel, where release() could
                // not reach it.
                const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                // Blocking mode is put back once the reader is there, so that a write to a full
                // pipe waits instead of failing with EAGAIN.
                if (fd >= 0) {
                    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                    return fd;
                }
            } else {
                pollfd p{listener_, POLLIN, 0};
                if (::poll(&p, 1, 10) == 1)
                    return ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                // The poll has already waited its 10 ms, so the sleep below is skipped.
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    // Body of the sender thread. SIGPIPE is ignored before writing because a reader that gives up
    // midway, as in the failing streams, would otherwise kill the whole test process; the write
    // then reports an error instead. The tests judge an import by songvaultctl's lines, the
    // library and the daemon's log.
    void send() {
        const int fd = open();
        if (fd < 0)
            return;
        ::signal(SIGPIPE, SIG_IGN);
        std::string error;
        // A chunk size of 0 sends the bytes whole and 1 sends them one at a time; there is no
        // pause between chunks.
        mediasync::MediaSyncStreamWriter({chunk_, std::chrono::milliseconds(0)})
            .write(fd, bytes_, &error);
        // While this loop runs the reader sees silence and not end of file. That is the difference
        // between a stalled sender and a finished one.
        while (holdOpen_ && !released_)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::close(fd);
    }

    const Channel channel_;
    const std::string path_;
    const platform::Data bytes_;
    const size_t chunk_;
    const bool holdOpen_;
    int listener_ = -1;
    // Atomic because the test's thread sets it while the sender thread reads it. The const members
    // above need no such care.
    std::atomic<bool> released_{false};
    std::thread thread_;
};

// Appends one frame per package, in order, with nothing before, between or after them. An empty
// list gives an empty stream.
platform::Data streamOf(const Packages& packages) {
    platform::Data stream;
    for (const auto& package : packages)
        platform::medialib::QMPAppendMediaSyncFrame(stream, *package);
    return stream;
}

// The packages come as header, tracks, playlists, and the final one carries the last-package flag.
// Tests rely on this order: front() is the header, back() the last package, and track i sits at
// index i + 1. sample(0, 0) is a header alone, which then ends the stream itself.
Packages sample(uint32_t tracks, uint32_t playlists, bool reset = false) {
    mediasync::MediaSyncSample s;
    s.tracks = tracks;
    s.playlists = playlists;
    s.resetSync = reset;
    return mediasync::makeMediaSyncSamplePackages(s);
}

// A package with a type and no payload. The caller adds one, such as an error, or leaves it bare.
std::shared_ptr<QMPMediaSyncPackage> packageOfType(int32_t type, bool last = false) {
    auto package = std::make_shared<QMPMediaSyncPackage>();
    package->setType(type);
    if (last)
        package->setLastPackage(true);
    return package;
}

// A header for `count` packages, then an update of the sample's track 0 carrying `item`.
Packages updateOfFirstTrack(std::shared_ptr<platform::medialib::QMPMediaItem> item) {
    auto packages = sample(1, 0);
    auto header = std::make_shared<QMPMediaSyncPackage>(*packages.front());
    // The total includes the header itself: 1 header + 1 update = 2, as 12 tracks and 2 playlists
    // make 15.
    header->header()->setTotalPackages(2);
    // Track 0 is the last package of this sample, so the copy keeps the last-package flag and the
    // stream ends properly after the update.
    auto update = std::make_shared<QMPMediaSyncPackage>(*packages.back());
    update->setSyncOperation(
        std::make_shared<platform::medialib::QMPSyncOperation>(*update->syncOperation()));
    update->syncOperation()->setOperationType(2);
    update->syncOperation()->setMediaItem(std::move(item));
    return {header, update};
}

class SongvaultdSyncImportProcessTest : public SongvaultdProcessFixture {
protected:
    // A silent stream times out after 6 s of real time: long enough for a request to land.
    explicit SongvaultdSyncImportProcessTest(double timeScale = 0.1)
        : SongvaultdProcessFixture(timeScale) {}

    std::string path(Channel channel) const {
        return device.scratch(channel == Channel::Fifo ? "stream.fifo" : "stream.sock");
    }
    // songvaultctl's lines for one import of the bytes, sent in chunks of `chunk` bytes.
    Lines importStream(Channel channel, const platform::Data& bytes, size_t chunk = 0,
                       Lines extra = {}, bool holdOpen = false) {
        // Built before songvaultctl starts, so the path is there to be opened. Leaving the
        // function destroys the sender, which joins its thread and removes the path, ready for the
        // next import.
        StreamSender sender(channel, path(channel), bytes, chunk, holdOpen);
        Lines args = {"import", "7", kLibrary, "sync-library=phone-library",
                      "stream=" + path(channel)};
        // Extra arguments follow the defaults. A second sync-library given here takes the place of
        // phone-library, which OnlyANormalImportNamesTheSyncingLibrary depends on.
        args.insert(args.end(), extra.begin(), extra.end());
        auto lines = steps(kAllowed, args);
        // Done only after songvaultctl has finished, so with holdOpen the sender's end stays open
        // for the whole import.
        sender.release();
        return lines;
    }
    std::vector<std::string> rows(const std::string& sql) { return column(kLibrary, sql); }
    // The text goes straight after FROM, so it may carry a WHERE clause as well as a table name.
    // "none" stands for a query without an answer and cannot be mistaken for a count of "0".
    std::string count(const std::string& table) {
        auto values = rows("SELECT COUNT(*) FROM " + table);
        return values.empty() ? "none" : values.front();
    }
    static std::string outcome(const Lines& lines) { return lines.empty() ? "" : lines.back(); }
    // Keeps the progress lines in the order they were printed and drops the rest, including the
    // outcome.
    static Lines progress(const Lines& lines) {
        Lines out;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(out), [](const std::string& l) {
            return l.find(" progress ") != std::string::npos;
        });
        return out;
    }
};

// As songvaultctl prints a progress value.
std::string progressLine(float progress) {
    char text[32];
    // %g prints six significant digits and no trailing zeros: 1/15 becomes 0.0666667 and 15/15
    // becomes 1.
    std::snprintf(text, sizeof text, "%g", double(progress));
    return std::string("I1 progress ") + text;
}

const Channel kChannels[] = {Channel::Fifo, Channel::Socket};
// 0 sends the stream whole. With 1, each length and each body can arrive split at any byte, so the
// reader has to assemble them from short reads.
const size_t kChunks[] = {0, 1};

TEST_F(SongvaultdSyncImportProcessTest, AStreamOfTracksAndPlaylistsFillsTheLibrary) {
    int round = 0;
    for (Channel channel : kChannels)
        for (size_t chunk : kChunks) {
            SCOPED_TRACE(testing::Message()
                         << (channel == Channel::Fifo ? "fifo" : "socket") << " chunk " << chunk);
            // Each round imports the same stream again: the tracks are found, not doubled.
            const Lines lines = importStream(channel, streamOf(sample(12, 2)), chunk);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(outcome(lines).rfind("import I1 ok {revisionAfterImport=", 0), 0u)
                << testing::PrintToString(lines) << daemonLog();
            EXPECT_EQ(count("item"), "12");
            EXPECT_EQ(count("container WHERE name LIKE 'Playlist %'"), "2");
            // Track numbers start at 0, so Track 11 is the last of the twelve.
            EXPECT_EQ(rows("SELECT title FROM item WHERE title = 'Track 11'"), Lines{"Track 11"});
            // Header, 12 tracks, 2 playlists: k/15 for each, then the whole.
            const Lines steps = progress(lines);
            // Fifteen packages and one closing line. This is an assertion because the checks below
            // index up to 15.
            ASSERT_EQ(steps.size(), 16u) << testing::PrintToString(lines);
            // The quotient is computed in float and printed the same way, since the comparison is
            // on text. At k = 15 the value is already 1, so the line "I1 progress 1" comes twice.
            for (uint32_t k = 1; k <= 15; ++k)
                EXPECT_EQ(steps[k - 1], progressLine(float(k) / 15.0f));
            EXPECT_EQ(steps[15], "I1 progress 1");
            ++round;
        }
    // Two channels times two chunk sizes.
    EXPECT_EQ(round, 4);
}

TEST_F(SongvaultdSyncImportProcessTest, TheReturnDataHoldsBothRevisions) {
    const Lines first = importStream(Channel::Fifo, streamOf(sample(3, 0)));
    const std::string line = outcome(first);
    const auto before = line.find("revisionBeforeImport=");
    const auto after = line.find("revisionAfterImport=");
    ASSERT_NE(before, std::string::npos) << line;
    ASSERT_NE(after, std::string::npos) << line;
    // atoll stops at the first character that is no digit, so whatever follows the number in the
    // line does no harm.
    const long long b = std::atoll(line.c_str() + before + std::strlen("revisionBeforeImport="));
    const long long a = std::atoll(line.c_str() + after + std::strlen("revisionAfterImport="));
    // Three new tracks must move the revision, so equal values fail too.
    EXPECT_GT(a, b) << line;
}

TEST_F(SongvaultdSyncImportProcessTest, AHeaderOnlyStreamSucceedsAndAResetRemovesThePlaylists) {
    ASSERT_EQ(outcome(importStream(Channel::Socket, streamOf(sample(12, 3)))).rfind("import I1 ok"),
              0u);
    ASSERT_EQ(count("container WHERE name LIKE 'Playlist %'"), "3");
    // The cases share one library and their order matters: the plain header has to leave all three
    // playlists in place for the reset header to remove. The twelve tracks survive both.
    const struct {
        const char* name;
        bool reset;
        const char* playlists;
    } cases[] = {{"a plain header", false, "3"}, {"a reset header", true, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(importStream(Channel::Fifo, streamOf(sample(0, 0, c.reset))))
                      .rfind("import I1 ok", 0),
                  0u);
        EXPECT_EQ(count("container WHERE name LIKE 'Playlist %'"), c.playlists);
        EXPECT_EQ(count("item"), "12");
    }
}

TEST_F(SongvaultdSyncImportProcessTest, StreamsThatDoNotEndWellFailAndLeaveNothing) {
    auto tracks = sample(3, 0);
    // Copying the list copies pointers, not packages. The last package is therefore replaced by
    // its own copy before its flag is cleared; otherwise `tracks` would lose its ending too, and
    // the good import that closes this test would fail.
    auto noLast = tracks;
    noLast.back() = std::make_shared<QMPMediaSyncPackage>(*noLast.back());
    noLast.back()->setLastPackage(false);
    // Marked as last itself, so the stream is properly ended and only the error inside it can fail
    // the import.
    auto errorPackage = packageOfType(3, true);
    errorPackage->setError(std::make_shared<platform::medialib::QMPSyncError>());
    errorPackage->error()->setErrorCode(7);
    auto withError = tracks;
    withError.back() = std::make_shared<QMPMediaSyncPackage>(*withError.back());
    // Without this the import would end at the third track, and the error package behind it would
    // go unread.
    withError.back()->setLastPackage(false);
    withError.push_back(errorPackage);
    // Ten bytes that each announce another, then the eleventh. A 64-bit varint takes at most ten
    // bytes, since each carries seven bits.
    platform::Data elevenByteVarint(10, 0x80);
    elevenByteVarint.push_back(0x01);
    platform::Data oversize = streamOf(tracks);
    const uint8_t huge[] = {0x80, 0x80, 0x80, 0x80, 0x01}; // 256 MiB
    // Put before an otherwise good stream, so the length alone is at fault. Four groups of seven
    // zero bits put the final 1 at bit 28: 2^28 = 268435456.
    oversize.insert(oversize.begin(), std::begin(huge), std::end(huge));
    platform::Data truncated = streamOf(tracks);
    // The last frame's length now promises three bytes more than arrive before the end of file.
    truncated.resize(truncated.size() - 3);
    // The frame is complete, length 3 and three bytes of body, so reading succeeds and the failure
    // comes from parsing.
    platform::Data garbage = {0x03, 0xff, 0xff, 0xff};
    const struct {
        const char* name;
        platform::Data bytes;
        const char* logged;
    } cases[] = {
        {"end of file after a frame that is not last", streamOf(noLast),
         "failed to read object length from import data stream"},
        {"an error package after the tracks", streamOf(withError),
         "received sync error package. err=7"},
        {"an 11-byte length", elevenByteVarint, "failed to read varint length"},
        {"a length over the limit", oversize, "failed to read object from import data stream"},
        {"a body cut short", truncated, "failed to read object from import data stream"},
        {"a body that is no package", garbage, "failed to parse sync package data"},
        {"nothing at all", {}, "failed to read object length from import data stream"},
    };
    for (Channel channel : kChannels)
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.name << (channel == Channel::Fifo ? " fifo" : " socket"));
            EXPECT_EQ(outcome(importStream(channel, c.bytes, 1)).rfind(kFailed, 0), 0u);
            // Holds even where three good tracks came before the failure: a failed stream keeps
            // none of them.
            EXPECT_EQ(count("item"), "0");
            EXPECT_NE(daemonLog().find(c.logged), std::string::npos);
        }
    // The next import is served.
    EXPECT_EQ(outcome(importStream(Channel::Fifo, streamOf(tracks))).rfind("import I1 ok", 0), 0u);
    EXPECT_EQ(count("item"), "3");
}

TEST_F(SongvaultdSyncImportProcessTest, UnknownPackagesObjectsAndOperationsAreSkipped) {
    auto packages = sample(2, 0);
    // The last track is taken off and added again at the end, so the strange packages stand before
    // the one that ends the stream.
    auto lastTrack = packages.back();
    packages.pop_back();
    packages.push_back(packageOfType(9));
    auto strangeObject = std::make_shared<QMPMediaSyncPackage>(*lastTrack);
    strangeObject->setLastPackage(false);
    // The copied package still shares its operation with lastTrack, and a copied operation shares
    // its identifier. Each level is copied before it is changed, or the type 42 would reach the
    // real track as well.
    strangeObject->setSyncOperation(
        std::make_shared<platform::medialib::QMPSyncOperation>(*lastTrack->syncOperation()));
    strangeObject->syncOperation()->setStarfoldId(
        std::make_shared<platform::medialib::QMPObjectIdentifier>(
            *lastTrack->syncOperation()->starfoldId()));
    strangeObject->syncOperation()->starfoldId()->setMediaObjectType(42);
    packages.push_back(strangeObject);
    auto strangeOperation = std::make_shared<QMPMediaSyncPackage>(*strangeObject);
    // Copied from lastTrack and not from strangeObject, so its object type is a known one and only
    // the operation type 9 is strange.
    strangeOperation->setSyncOperation(
        std::make_shared<platform::medialib::QMPSyncOperation>(*lastTrack->syncOperation()));
    strangeOperation->syncOperation()->setOperationType(9);
    packages.push_back(strangeOperation);
    packages.push_back(lastTrack);
    EXPECT_EQ(
        outcome(importStream(Channel::Socket, streamOf(packages), 1)).rfind("import I1 ok", 0), 0u)
        << daemonLog();
    // Both real tracks arrive although three packages between them were skipped. Six packages come
    // where the header announced three, and that does not fail the import either.
    EXPECT_EQ(count("item"), "2");
    EXPECT_NE(daemonLog().find("unknown object type 42"), std::string::npos);
}

// The sender keeps its end open after the last frame: the import ends with that frame.
TEST_F(SongvaultdSyncImportProcessTest, ASenderHoldingItsEndOpenIsServed) {
    for (Channel channel : kChannels) {
        SCOPED_TRACE(channel == Channel::Fifo ? "fifo" : "socket");
        // The header is the last package here. An import that waited for end of file would run
        // into the silent-stream timeout instead of answering ok.
        EXPECT_EQ(outcome(importStream(channel, streamOf(sample(0, 0)), 0, {}, true))
                      .rfind("import I1 ok", 0),
                  0u);
    }
}

TEST_F(SongvaultdSyncImportProcessTest, CancellingEndsAWaitForDataAtOnce) {
    // A header that announces more, then silence.
    auto header = sample(2, 0).front();
    // The FIFO is held open because an end of file after the header would fail the import by
    // itself, before the cancel could.
    StreamSender sender(Channel::Fifo, path(Channel::Fifo), streamOf({header}), 0, true);
    const Lines lines =
        steps(kAllowed, {"import-async", "7", kLibrary, "stream=" + path(Channel::Fifo), "progress",
                         "I1", "1", "cancel-import", "7", "await-import", "I1"});
    sender.release();
    ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(lines);
    // The cancel's answer and the progress the cancel ends with race each other to the client.
    const std::set<std::string> middle{lines[1], lines[2]};
    EXPECT_EQ(middle, (std::set<std::string>{"cancel-import ok", "I1 progress 1"}));
    EXPECT_EQ(lines[3].rfind("import I1 error 400 ", 0), 0u) << lines[3];
    // The wait must have been ended by the cancel and not by its own 6 s limit.
    EXPECT_EQ(daemonLog().find("timed out waiting for import data"), std::string::npos);
}

TEST_F(SongvaultdSyncImportProcessTest, AFileIsReadAsAStream) {
    const std::string file = device.scratch("stream.bin");
    {
        const platform::Data bytes = streamOf(sample(5, 1));
        FILE* out = std::fopen(file.c_str(), "wb");
        ASSERT_TRUE(out);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        // Closing flushes the buffered bytes, so the file is complete before songvaultctl opens
        // it.
        std::fclose(out);
    }
    EXPECT_EQ(outcome(steps(kAllowed, {"import", "7", kLibrary, "stream=" + file}))
                  .rfind("import I1 ok", 0),
              0u)
        << daemonLog();
    EXPECT_EQ(count("item"), "5");
}

// A server import adds the deltas to the counts and keeps what changed; a normal one takes
// the recent counts as sent and then clears them for every synced track.
TEST_F(SongvaultdSyncImportProcessTest, ServerAndNormalImportsTreatCountsAsTheySay) {
    // The second import carries a play delta of 3 and a skip delta of 2. The server import turns
    // 10 plays into 13 and 20 skips into 22; the normal one leaves them at 10 and 20. Both take
    // the liked state 2, but only the server import keeps it marked as changed.
    const struct {
        const char* name;
        bool server;
        Lines stats; // play_count_user, play_count_recent, skip_count_user, liked_state, changed
    } cases[] = {
        {"a normal import", false, {"10|0|20|2|0"}},
        {"a server import", true, {"13|6|22|2|1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(
            outcome(importStream(Channel::Fifo, streamOf(sample(1, 0)))).rfind("import I1 ok"), 0u);
        // Sets the same starting counts in each round, so the second case does not build on the
        // results of the first.
        ASSERT_EQ(exec(kLibrary, "UPDATE item_stats SET play_count_user = 10, play_count_recent "
                                 "= 4, skip_count_user = 20, liked_state = 0"),
                  "");
        auto item = std::make_shared<platform::medialib::QMPMediaItem>();
        item->setPlayCountDelta(3);
        item->setSkipCountDelta(2);
        item->setLikedState(2);
        item->setLikedStateChanged(true);
        const Lines extra = c.server ? Lines{"server"} : Lines{};
        EXPECT_EQ(
            outcome(importStream(Channel::Socket, streamOf(updateOfFirstTrack(item)), 0, extra))
                .rfind("import I1 ok", 0),
            0u)
            << daemonLog();
        // Joined into one string, so a single comparison covers all five columns and a failure
        // shows them together.
        EXPECT_EQ(rows("SELECT play_count_user || '|' || play_count_recent || '|' || "
                       "skip_count_user || '|' || liked_state || '|' || liked_state_changed "
                       "FROM item_stats"),
                  c.stats);
    }
}

// A normal import names the syncing library; a server import keeps the one named before, so
// its tracks, given in that library's ids, find theirs.
TEST_F(SongvaultdSyncImportProcessTest, OnlyANormalImportNamesTheSyncingLibrary) {
    // The first import of each round names phone-library. After the server import that name still
    // stands, the track is found and the count stays 1. The normal import switches to elsewhere,
    // where the same id is unknown, so a second track is added.
    const struct {
        const char* name;
        Lines extra;
        const char* tracks;
    } cases[] = {
        {"a server import", {"server", "sync-library=elsewhere"}, "1"},
        {"a normal import", {"sync-library=elsewhere"}, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(
            outcome(importStream(Channel::Fifo, streamOf(sample(1, 0)))).rfind("import I1 ok"), 0u);
        EXPECT_EQ(outcome(importStream(Channel::Fifo, streamOf(sample(1, 0)), 0, c.extra))
                      .rfind("import I1 ok", 0),
                  0u);
        EXPECT_EQ(count("item"), c.tracks);
        // Clears the tracks so that the next case counts from zero; without it, the leftovers
        // would add to its total.
        EXPECT_EQ(exec(kLibrary, "DELETE FROM item; DELETE FROM item_store; "
                                 "DELETE FROM item_stats; DELETE FROM item_extra"),
                  "");
    }
}

// A local track of protection type 2 whose cloud asset has gone loses its file; one whose
// asset is there, or that has no cloud-library id, keeps it. The local flag is the library's:
// a sync stream never sets it.
TEST_F(SongvaultdSyncImportProcessTest, LocalTracksWithoutTheirCloudAssetAreUnlinked) {
    ASSERT_EQ(outcome(importStream(Channel::Fifo, streamOf(sample(3, 0)))).rfind("import I1 ok"),
              0u);
    // Gives each track a file to lose; a base location of 0 afterwards means that it was unlinked.
    ASSERT_EQ(exec(kLibrary, "UPDATE item_store SET is_local = 1; "
                             "UPDATE item SET base_location_id = 300, location = 'a.m4a'"),
              "");
    auto packages = sample(3, 0);
    // One line per track: cloud id without an asset, cloud id with an asset, and no cloud id. Only
    // the first combination may lose its file.
    const struct {
        int64_t longtaleId;
        bool cloudAssetAvailable;
    } tracks[] = {{5, false}, {6, true}, {0, false}};
    for (size_t i = 0; i < 3; ++i) {
        // Index 0 is the header, so track i is package i + 1.
        auto& package = packages[i + 1];
        package = std::make_shared<QMPMediaSyncPackage>(*package);
        package->setSyncOperation(
            std::make_shared<platform::medialib::QMPSyncOperation>(*package->syncOperation()));
        auto item = std::make_shared<platform::medialib::QMPMediaItem>(
            *package->syncOperation()->mediaItem());
        // A 0 in the table means that the id is not set at all, which is the third case.
        if (tracks[i].longtaleId) {
            item->setLongtaleId(tracks[i].longtaleId);
        }
        item->setCloudAssetAvailable(tracks[i].cloudAssetAvailable);
        // The same for all three, so only the id and the asset flag can account for different
        // results.
        item->setStoreProtectionType(2);
        package->syncOperation()->setMediaItem(item);
    }
    EXPECT_EQ(outcome(importStream(Channel::Fifo, streamOf(packages))).rfind("import I1 ok", 0), 0u)
        << daemonLog();
    EXPECT_EQ(rows("SELECT title || ':' || base_location_id FROM item ORDER BY title"),
              (Lines{"Track 0:0", "Track 1:300", "Track 2:300"}));
    EXPECT_NE(daemonLog().find("Found 1 unavailable tracks to unlink"), std::string::npos);
}

TEST_F(SongvaultdSyncImportProcessTest, ARequestWithoutAReadableStreamFailsAtOnce) {
    const Lines cases[] = {{}, {"stream=" + device.scratch("")}};
    for (const auto& extra : cases) {
        SCOPED_TRACE(testing::PrintToString(extra));
        Lines args = {"import", "7", kLibrary};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(outcome(steps(kAllowed, args)).rfind(kFailed, 0), 0u);
        EXPECT_EQ(count("item"), "0");
    }
    EXPECT_NE(daemonLog().find("has no readable import data stream"), std::string::npos);
    // The request is refused before an import begins, so the line that marks a start must be
    // absent.
    EXPECT_EQ(daemonLog().find("starting import with fileHandle"), std::string::npos);
}

// Uses a shorter time scale than its base because its test sits through the whole wait: 60 s times
// 0.03 is 1.8 s, against 6 s at the base's 0.1.
class SongvaultdSilentStreamProcessTest : public SongvaultdSyncImportProcessTest {
protected:
    // The 60 s a silent stream is given pass in 1.8 s.
    SongvaultdSilentStreamProcessTest() : SongvaultdSyncImportProcessTest(0.03) {}
};

// A sender that never writes holds the import queue until the wait ends, and nothing else:
// the same client's transaction is served meanwhile.
TEST_F(SongvaultdSilentStreamProcessTest, ASilentStreamHoldsOnlyTheImportQueue) {
    // No bytes and an end held open: the daemon gets a connection but neither data nor end of
    // file.
    StreamSender sender(Channel::Socket, path(Channel::Socket), {}, 0, true);
    const Lines lines =
        steps(kAllowed,
              {"import-async", "7", kLibrary, "stream=" + path(Channel::Socket), "begin", kLibrary,
               "2", "query", "T1", "SELECT 7", "end", "T1", "commit", "await-import", "I1"});
    sender.release();
    // The order is the point: begin, query and end are answered first, and the import's two lines
    // follow once the wait has run out. A failed import closes its progress with 1 as well.
    ASSERT_EQ(lines.size(), 5u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "begin T1 ok");
    EXPECT_EQ(lines[1].rfind("query [[7]]", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "end ok");
    EXPECT_EQ(lines[3], "I1 progress 1");
    EXPECT_EQ(lines[4].rfind(kFailed, 0), 0u) << lines[4];
    EXPECT_NE(daemonLog().find("timed out waiting for import data"), std::string::npos);
}

// A header that announces fewer packages than come: the progress stops at 1.
TEST_F(SongvaultdSyncImportProcessTest, ProgressNeverPassesTheWhole) {
    // Five packages, a header and four tracks, while the header will claim two.
    auto packages = sample(4, 0);
    packages.front() = std::make_shared<QMPMediaSyncPackage>(*packages.front());
    packages.front()->setHeader(
        std::make_shared<platform::medialib::QMPSyncHeader>(*packages.front()->header()));
    packages.front()->header()->setTotalPackages(2);
    const Lines lines = importStream(Channel::Fifo, streamOf(packages));
    // The first package gives 1/2. The second reaches 2/2, and the other three stay at 1 instead
    // of going on to 1.5, 2 and 2.5. The sixth line is the closing one.
    EXPECT_EQ(progress(lines), (Lines{"I1 progress 0.5", "I1 progress 1", "I1 progress 1",
                                      "I1 progress 1", "I1 progress 1", "I1 progress 1"}));
    // The announced total governs only the progress: the tracks beyond it are still imported.
    EXPECT_EQ(count("item"), "4");
}

} // namespace
} // namespace svdtest
