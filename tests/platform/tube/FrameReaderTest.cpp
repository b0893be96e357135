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

} // namespace
} // namespace platform::tube
