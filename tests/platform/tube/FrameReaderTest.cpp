#include "platform/tube/FrameReader.h"

#include "platform/tube/TubeError.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace platform::tube {
namespace {

Data frameBytes(uint64_t id, Value body, std::vector<int>* fds = nullptr) {
    auto f = wire::encodeFrame({wire::Kind::Message, 0, 0, id, 0}, body);
    EXPECT_TRUE(f.ok());
    if (fds)
        *fds = f->fds;
    return f->bytes;
}

std::vector<wire::Frame> drain(FrameReader& r) {
    std::vector<wire::Frame> out;
    while (true) {
        auto f = r.next();
        EXPECT_TRUE(f.ok()) << f.error().description();
        if (!f.ok() || !*f)
            return out;
        out.push_back(std::move(**f));
    }
}

TEST(FrameReader, FramesComeOutWholeHoweverTheBytesAreCut) {
    Data stream;
    for (uint64_t id = 1; id <= 3; ++id) {
        Data f = frameBytes(id, Dictionary{{"n", int64_t(id)}, {"pad", std::string(id * 50, 'x')}});
        stream.insert(stream.end(), f.begin(), f.end());
    }
    for (size_t chunk : {size_t(1), size_t(7), stream.size()}) {
        SCOPED_TRACE(chunk);
        FrameReader r;
        std::vector<wire::Frame> frames;
        for (size_t at = 0; at < stream.size(); at += chunk) {
            size_t n = std::min(chunk, stream.size() - at);
            r.feed({stream.data() + at, n});
            for (auto& f : drain(r))
                frames.push_back(std::move(f));
        }
        ASSERT_EQ(frames.size(), 3u);
        for (uint64_t id = 1; id <= 3; ++id)
            EXPECT_EQ(frames[id - 1].header.id, id);
        EXPECT_TRUE(r.finish().ok());
    }
}

TEST(FrameReader, BrokenStreamsAreErrors) {
    Data good = frameBytes(1, Dictionary{});
    struct Case {
        const char* name;
        Data bytes;
        const char* error;
    };
    const Case cases[] = {
        {"oversized length, seen before the payload",
         {0xFF, 0xFF, 0xFF, 0xFF},
         "exceeds the limit"},
        {"length shorter than a header", {0, 0, 0, 3, 1, 1, 0}, "shorter than its header"},
        {"garbage payload",
         {0, 0, 0, 21, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE},
         "unknown type tag"},
        {"descriptors that never came",
         {0, 0, 0, 21, 1, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x00},
         "did not arrive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameReader r;
        r.feed(c.bytes);
        auto f = r.next();
        ASSERT_FALSE(f.ok());
        EXPECT_TRUE(isTubeError(f.error(), TubeErrorCode::MalformedFrame));
        EXPECT_NE(f.error().localizedDescription().find(c.error), std::string::npos)
            << f.error().localizedDescription();
    }

    FrameReader truncated;
    truncated.feed({good.data(), good.size() - 1});
    EXPECT_TRUE(drain(truncated).empty());
    EXPECT_FALSE(truncated.finish().ok()) << "a stream may not end inside a frame";
}

TEST(FrameReader, EachFrameTakesItsOwnDescriptors) {
    std::vector<FileDescriptor> files;
    for (int i = 0; i < 3; ++i)
        files.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    std::vector<int> fds1, fds2;
    Data f1 = frameBytes(1, Dictionary{{"fd", files[0]}}, &fds1);
    Data f2 = frameBytes(2, Dictionary{{"a", files[1]}, {"b", files[2]}}, &fds2);
    ASSERT_EQ(fds1.size(), 1u);
    ASSERT_EQ(fds2.size(), 2u);

    auto dupAll = [](const std::vector<int>& fds) {
        std::vector<FileDescriptor> out;
        for (int fd : fds)
            out.emplace_back(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
        return out;
    };
    std::vector<FileDescriptor> in1 = dupAll(fds1), in2 = dupAll(fds2);
    int first = in1[0].get(), secondB = in2[1].get();

    FrameReader r;
    r.feed(f1, std::move(in1));
    r.feed(f2, std::move(in2));
    auto frames = drain(r);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].body.find("fd")->asFd().get(), first);
    EXPECT_EQ(frames[1].body.find("b")->asFd().get(), secondB);
}

// Feeds bytes as the socket hands them over, 64 KiB at a time; the frames that came out.
std::vector<wire::Frame> feedInChunks(FrameReader& r, const Data& bytes, size_t* peakCapacity) {
    std::vector<wire::Frame> out;
    for (size_t at = 0; at < bytes.size(); at += 64 * 1024) {
        r.feed({bytes.data() + at, std::min<size_t>(64 * 1024, bytes.size() - at)});
        *peakCapacity = std::max(*peakCapacity, r.bufferCapacity());
        auto more = drain(r);
        for (auto& f : more)
            out.push_back(std::move(f));
    }
    return out;
}

// A large frame takes room for itself once, not twice its size by doubling, and the room goes
// with it, so a connection keeps no large buffer after one large frame.
TEST(FrameReader, RoomOfALargeFrameGoesWithIt) {
    Data big = frameBytes(1, Dictionary{{"pad", Data(5'000'000, 7)}});
    Data small = frameBytes(2, Dictionary{{"n", 1}});
    Data stream = big;
    stream.insert(stream.end(), small.begin(), small.end());
    FrameReader r;
    size_t peak = 0;
    auto frames = feedInChunks(r, stream, &peak);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].body.find("pad")->asData().size(), 5'000'000u);
    EXPECT_LE(peak, big.size() + 64 * 1024);
    EXPECT_LE(r.bufferCapacity(), LengthPrefixedReader::kKeptCapacity);
}

Data unfinished(size_t bodyBytes) {
    Data frame = frameBytes(1, Dictionary{{"pad", Data(bodyBytes, 1)}});
    frame.resize(frame.size() - 1);
    return frame;
}

// Every reader's unfinished frame counts against one budget. The reader whose bytes would pass
// it takes the room of those whose frames began before its own, the oldest first: they are
// told to close, and hold nothing from then on. One whose frame began before every other's
// is refused instead. What a reader held comes back when it finishes or goes.
TEST(FrameReader, UnfinishedFramesShareOneBudget) {
    PartialFrameBudget budget(1'000'000);
    Data part = unfinished(400'000);
    auto a = std::make_unique<FrameReader>(budget);
    FrameReader b(budget), c(budget);
    std::vector<std::string> gaveUp;
    a->setGivenUp([&] { gaveUp.push_back("a"); });
    b.setGivenUp([&] { gaveUp.push_back("b"); });
    size_t peak = 0;
    EXPECT_TRUE(feedInChunks(*a, part, &peak).empty());
    EXPECT_TRUE(feedInChunks(b, part, &peak).empty());
    EXPECT_EQ(budget.held(), 2 * part.size());

    c.feed(part);
    auto newcomer = c.next();
    ASSERT_TRUE(newcomer.ok()) << newcomer.error().description();
    EXPECT_EQ(gaveUp, (std::vector<std::string>{"a"})) << "the oldest made the room";
    EXPECT_EQ(budget.held(), 2 * part.size());

    b.feed(Data{0x5A}); // the last byte of its frame
    auto whole = drain(b);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(budget.held(), part.size());
    a.reset();
    EXPECT_EQ(budget.held(), part.size());

    // d's frame begins after c's, e's after d's: e takes c's room, but d's growth past the
    // budget may not take e's.
    FrameReader d(budget), e(budget);
    Data large = unfinished(700'000);
    d.feed({large.data(), 500'000});
    ASSERT_TRUE(d.next().ok());
    e.feed({large.data(), 400'000});
    ASSERT_TRUE(e.next().ok()) << "c made the room";
    EXPECT_EQ(budget.held(), 900'000u);
    d.feed({large.data() + 500'000, 150'000});
    auto oldest = d.next();
    ASSERT_FALSE(oldest.ok()) << "the oldest is refused";
    EXPECT_TRUE(isTubeError(oldest.error(), TubeErrorCode::MalformedFrame));
    EXPECT_EQ(budget.held(), 900'000u) << "the refused reader keeps what it held";
}

// One user's readers together hold at most its share: past it, that user's older frames make
// the room, and another user's are not touched.
TEST(FrameReader, EachUserHasAShareOfTheBudget) {
    PartialFrameBudget budget(1'000'000, 500'000);
    Data part = unfinished(300'000);
    FrameReader mine(budget), other(budget), newer(budget);
    mine.setUser(501);
    newer.setUser(501);
    other.setUser(65534);
    bool mineGaveUp = false, otherGaveUp = false;
    mine.setGivenUp([&] { mineGaveUp = true; });
    other.setGivenUp([&] { otherGaveUp = true; });
    size_t peak = 0;
    feedInChunks(other, part, &peak);
    feedInChunks(mine, part, &peak);
    EXPECT_EQ(budget.heldBy(501), part.size());
    feedInChunks(newer, part, &peak);
    EXPECT_TRUE(mineGaveUp);
    EXPECT_FALSE(otherGaveUp) << "the budget as a whole had room";
    EXPECT_EQ(budget.heldBy(501), part.size());
    EXPECT_EQ(budget.heldBy(65534), part.size());
}

TEST(FrameReader, ManySmallWholeFramesNeverMeetTheBudget) {
    PartialFrameBudget tiny(100);
    FrameReader d(tiny);
    Data burst;
    for (uint64_t id = 1; id <= 50; ++id) {
        Data f = frameBytes(id, Dictionary{{"n", int64_t(id)}});
        burst.insert(burst.end(), f.begin(), f.end());
    }
    d.feed(burst);
    EXPECT_EQ(drain(d).size(), 50u);
    EXPECT_EQ(tiny.held(), 0u);
}

} // namespace
} // namespace platform::tube
