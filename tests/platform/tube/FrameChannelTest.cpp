// The writer of a channel: sends never block, what the peer does not read waits in the
// channel's own buffer in order (descriptors with their frames), a server side stops reading
// from a peer that does not read or has too much unanswered, and the connection closes past
// the bounds or when nothing is read for too long (on the manual clock).
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/tube/FrameChannel.h"
#include "platform/tube/FrameReader.h"
#include "platform/tube/TubeError.h"
#include "tests/platform/tube/RawTubePeer.h"
#include "tests/platform/tube/TubeTestSupport.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

namespace tubetest {
namespace {

using namespace platform;
using namespace platform::tube;

wire::EncodedFrame frame(uint64_t id, size_t padding, std::vector<Value> fds = {}) {
    Dictionary body{{"pad", Data(padding, uint8_t(id))}};
    for (size_t i = 0; i < fds.size(); ++i)
        body["fd" + std::to_string(i)] = fds[i];
    auto f = wire::encodeFrame({wire::Kind::Message, wire::kExpectsReply, 0, id, 0},
                               Value(std::move(body)));
    EXPECT_TRUE(f.ok());
    return *f;
}

// True once the peer's socket reads end of file.
bool atEnd(int fd, std::chrono::milliseconds timeout = 10s) {
    pollfd p{fd, POLLIN, 0};
    char c;
    return ::poll(&p, 1, int(timeout.count())) == 1 && ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

// A channel on one end of a socket pair with small kernel buffers, so that a few frames fill
// them; the test holds the other end.
class FrameChannelTest : public ::testing::Test {
protected:
    void open(FrameChannel::Limits limits,
              std::function<void(wire::Frame)> onFrame = nullptr) {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        int small = 4096;
        ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        ::setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        peer_ = std::make_unique<RawTubePeer>(FileDescriptor(pair[1]));
        FrameChannel::Callbacks callbacks{
            [this, onFrame](wire::Frame f) {
                ++received_;
                if (onFrame)
                    onFrame(std::move(f));
            },
            [this](std::optional<Error> why) {
                std::lock_guard<std::mutex> lock(mutex_);
                closedWith_ = why ? why->localizedDescription() : "end of file";
            }};
        auto channel = FrameChannel::open(FileDescriptor(pair[0]), std::move(callbacks), limits);
        ASSERT_TRUE(channel.ok());
        channel_ = *channel;
    }
    std::optional<std::string> closedWith() {
        std::lock_guard<std::mutex> lock(mutex_);
        return closedWith_;
    }
    // The channel keeps itself until it has closed, and its callbacks point into this test:
    // hang up and wait for the close before the test goes.
    void TearDown() override { hangUpAndForget(); }
    void hangUpAndForget() {
        if (!peer_)
            return;
        peer_.reset();
        EXPECT_TRUE(waitUntil([&] { return closedWith().has_value(); }));
        channel_ = nullptr;
        received_ = 0;
        std::lock_guard<std::mutex> lock(mutex_);
        closedWith_.reset();
    }
    // Until the count of frames read stops moving short of `sent`.
    bool readingStopped(int sent) {
        return waitUntil([&] {
            int before = received_;
            std::this_thread::sleep_for(20ms);
            return received_ == before && before < sent;
        });
    }
    // Requests 1..count in one write, which the peer's socket buffer takes whole.
    void writeRequests(int count, size_t padding) {
        Data all;
        for (int i = 1; i <= count; ++i) {
            Data one = frame(uint64_t(i), padding).bytes;
            all.insert(all.end(), one.begin(), one.end());
        }
        ASSERT_EQ(::send(peer_->fd(), all.data(), all.size(), MSG_NOSIGNAL), ssize_t(all.size()));
    }

    std::unique_ptr<RawTubePeer> peer_;
    std::shared_ptr<FrameChannel> channel_;
    std::atomic<int> received_{0};
    std::mutex mutex_;
    std::optional<std::string> closedWith_;
    std::vector<std::shared_ptr<void>> tokens_;
    std::atomic<int> descriptors_{0};
};

TEST_F(FrameChannelTest, SendsNeverBlockAndArriveWholeInOrderWithTheirDescriptors) {
    open({});
    // Pipes whose read ends travel with every fourth frame; the channel's copies must outlive
    // the values the caller drops after send().
    constexpr int kFrames = 400;
    std::vector<int> writeEnds;
    for (int i = 1; i <= kFrames; ++i) {
        std::vector<Value> fds;
        if (i % 4 == 0) {
            int p[2];
            ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
            fds.push_back(Value(FileDescriptor(p[0])));
            writeEnds.push_back(p[1]);
        }
        ASSERT_TRUE(channel_->send(frame(uint64_t(i), 1000 + size_t(i) * 7, fds)).ok());
    }
    EXPECT_GT(channel_->unsentBytes(), 100'000u) << "the peer has read nothing yet";

    size_t pipe = 0;
    for (int i = 1; i <= kFrames; ++i) {
        SCOPED_TRACE(i);
        auto f = peer_->readFrame();
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->header.id, uint64_t(i));
        EXPECT_EQ(f->body.find("pad")->asData().size(), 1000 + size_t(i) * 7);
        if (i % 4 != 0) {
            EXPECT_EQ(f->body.find("fd0"), nullptr);
            continue;
        }
        const Value* fd = f->body.find("fd0");
        ASSERT_NE(fd, nullptr);
        ASSERT_EQ(::write(writeEnds[pipe], "x", 1), 1);
        char c = 0;
        EXPECT_EQ(::read(fd->asFd().get(), &c, 1), 1) << "the read end of pipe " << pipe;
        ::close(writeEnds[pipe++]);
    }
    EXPECT_TRUE(waitUntil([&] { return channel_->unsentBytes() == 0; }));
}

TEST_F(FrameChannelTest, CloseLetsWhatWaitsGoOutFirst) {
    open({});
    for (int i = 1; i <= 50; ++i)
        ASSERT_TRUE(channel_->send(frame(uint64_t(i), 2000)).ok());
    channel_->close();
    EXPECT_FALSE(channel_->send(frame(51, 10)).ok()) << "nothing is taken after close";
    channel_ = nullptr; // the channel keeps itself until it is done
    for (int i = 1; i <= 50; ++i) {
        auto f = peer_->readFrame();
        ASSERT_TRUE(f.has_value()) << i;
        EXPECT_EQ(f->header.id, uint64_t(i));
    }
    EXPECT_TRUE(atEnd(peer_->fd()));
}

// The server answers every request with 2 KiB; a peer that never reads gets no more of its
// requests read once 16 KiB wait, and is read again once it has taken the answers.
TEST_F(FrameChannelTest, APeerThatDoesNotReadIsNotReadFrom) {
    FrameChannel::Limits limits;
    limits.holdReading = true;
    limits.holdBytes = 16 * 1024;
    open(limits, [this](wire::Frame f) {
        (void)channel_->send(frame(f.header.id, 2048));
    });
    constexpr int written = 300;
    writeRequests(written, 100);
    ASSERT_TRUE(readingStopped(written));
    EXPECT_GT(channel_->unsentBytes(), limits.holdBytes);
    EXPECT_LT(channel_->unsentBytes(), limits.holdBytes + 3 * 2200u);

    for (int i = 1; i <= written; ++i) {
        auto f = peer_->readFrame();
        ASSERT_TRUE(f.has_value()) << i;
        EXPECT_EQ(f->header.id, uint64_t(i));
    }
    EXPECT_EQ(received_, written);
    EXPECT_FALSE(closedWith());
}

// Four unanswered requests at most: the rest wait, even those already read in the same chunk.
TEST_F(FrameChannelTest, RequestsInFlightAreBounded) {
    FrameChannel::Limits limits;
    limits.holdReading = true;
    limits.maxRequestsInFlight = 4;
    std::mutex tokensMutex;
    open(limits, [&](wire::Frame) {
        std::lock_guard<std::mutex> lock(tokensMutex);
        tokens_.push_back(channel_->beginRequest());
    });
    writeRequests(20, 10); // read in one chunk
    for (int expected : {4, 8, 12, 16, 20}) {
        SCOPED_TRACE(expected);
        ASSERT_TRUE(waitUntil([&] { return received_ == expected; }));
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(received_, expected);
        std::lock_guard<std::mutex> lock(tokensMutex);
        tokens_.clear();
    }
}

// The reading thread runs the handler of what it read and reads the socket again only once
// the handler returns; a handler that waits for the next frame of its own socket still gets
// it, from another thread, once it has run for a while.
TEST_F(FrameChannelTest, AHandlerWaitingForItsOwnSocketsNextFrameGetsIt) {
    auto second = std::make_shared<dispatch::Semaphore>(0);
    auto handled = std::make_shared<std::atomic<bool>>(false);
    open({}, [second, handled](wire::Frame f) {
        if (f.header.id == 2) {
            second->signal();
            return;
        }
        dispatch::globalQueue()->async([second, handled] {
            second->wait();
            *handled = true;
        });
    });
    writeRequests(1, 10);
    ASSERT_TRUE(waitUntil([&] { return received_ == 1; }));
    Data next = frame(2, 10).bytes;
    ASSERT_EQ(::send(peer_->fd(), next.data(), next.size(), MSG_NOSIGNAL), ssize_t(next.size()));
    EXPECT_TRUE(waitUntil([&] { return handled->load(); }));
    EXPECT_EQ(received_, 2);
}

// The socket stays unarmed while the reading thread runs the handler of what it read: a frame
// that comes meanwhile is still read once a short handler returns, also after many answers
// the peer waited for. Each held frame's handler returns only once the next one is written.
TEST_F(FrameChannelTest, AFrameThatComesWhileAShortHandlerRunsIsRead) {
    auto started = std::make_shared<dispatch::Semaphore>(0);
    auto go = std::make_shared<dispatch::Semaphore>(0);
    open({}, [this, started, go](wire::Frame f) {
        uint64_t id = f.header.id;
        dispatch::globalQueue()->async([this, started, go, id] {
            if (id % 4 == 0) {
                started->signal();
                go->wait();
            }
            EXPECT_TRUE(channel_->send(frame(id, 10)).ok());
        });
    });
    for (uint64_t id = 1; id <= 64; ++id) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(peer_->write(frame(id, 10).bytes));
        uint64_t expected = id;
        if (id % 4 == 0) {
            started->wait();
            ASSERT_TRUE(peer_->write(frame(++id, 10).bytes));
            go->signal();
            // A handler held past the limit lets another thread read on: either order.
            auto held = peer_->readFrame();
            ASSERT_TRUE(held);
            expected = held->header.id == id ? id - 1 : id;
        }
        auto answer = peer_->readFrame();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->header.id, expected);
    }
}

// One frame's bytes, sent with its descriptors in one message.
bool sendWithDescriptors(int socket, const wire::EncodedFrame& f) {
    iovec iov{const_cast<uint8_t*>(f.bytes.data()), f.bytes.size()};
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int) * 4)]{};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = CMSG_SPACE(sizeof(int) * f.fds.size());
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * f.fds.size());
    std::memcpy(CMSG_DATA(c), f.fds.data(), sizeof(int) * f.fds.size());
    return ::sendmsg(socket, &msg, MSG_NOSIGNAL) == ssize_t(f.bytes.size());
}

// Whatever one wake-up brought, a server's side reads before it waits again, or it would wait
// for bytes that are already there: those the kernel hands over in more than one read (after
// descriptors), the end of file that came with the last frame, a frame written while the
// handler of the one before ran on the reading thread.
TEST_F(FrameChannelTest, AServerSideReadsAllThatOneWakeUpBrought) {
    struct Case {
        const char* name;
        int frames;
        bool hangsUp;
        std::function<void(RawTubePeer&)> write;
        std::function<void(RawTubePeer&, uint64_t id)> whileHandled;
    };
    const Case cases[] = {
        {"a frame after one with descriptors", 2, false,
         [](RawTubePeer& peer) {
             int p[2];
             ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
             FileDescriptor writeEnd(p[1]);
             ASSERT_TRUE(sendWithDescriptors(peer.fd(), frame(1, 10, {Value(FileDescriptor(p[0]))})));
             ASSERT_TRUE(peer.write(frame(2, 10).bytes));
         },
         nullptr},
        {"frames and the hang-up in one go", 3, true,
         [](RawTubePeer& peer) {
             for (uint64_t id = 1; id <= 3; ++id)
                 ASSERT_TRUE(peer.write(frame(id, 10).bytes));
             ::shutdown(peer.fd(), SHUT_WR);
         },
         nullptr},
        {"a frame written while the handler of the one before runs", 5, false,
         [](RawTubePeer& peer) { ASSERT_TRUE(peer.write(frame(1, 10).bytes)); },
         [](RawTubePeer& peer, uint64_t id) {
             if (id < 5) {
                 ASSERT_TRUE(peer.write(frame(id + 1, 10).bytes));
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameChannel::Limits limits;
        limits.holdReading = true;
        std::atomic<int> handled{0};
        open(limits, [this, &c, &handled](wire::Frame f) {
            if (!c.whileHandled)
                return;
            uint64_t id = f.header.id;
            // The first block a reactor callback posts runs on that thread once it returns.
            dispatch::globalQueue()->async([peer = peer_.get(), &c, &handled, id] {
                c.whileHandled(*peer, id);
                ++handled;
            });
        });
        c.write(*peer_);
        EXPECT_TRUE(waitUntil([&] { return received_ == c.frames; })) << received_;
        // The peer goes only once no block uses it.
        if (c.whileHandled) {
            EXPECT_TRUE(waitUntil([&] { return handled == c.frames; })) << handled;
        }
        if (c.hangsUp) {
            EXPECT_TRUE(waitUntil([&] { return closedWith().has_value(); }));
            EXPECT_EQ(closedWith().value_or(""), "end of file");
        }
        hangUpAndForget();
    }
}

// A peer whose requests follow the answers closely is waited for by the thread that answered,
// in a read of its own: what ends the series or comes after it must still be seen. The peer
// asks a few times in a row before each case's last step.
TEST_F(FrameChannelTest, WhatFollowsASeriesOfRequestsIsSeen) {
    struct Case {
        const char* name;
        // After the series: what the peer or the channel does, and what the test then sees.
        std::function<void()> then;
    };
    const Case cases[] = {
        {"the peer hangs up",
         [this] {
             ::shutdown(peer_->fd(), SHUT_WR);
             EXPECT_TRUE(waitUntil([&] { return closedWith().has_value(); }));
             EXPECT_EQ(closedWith().value_or(""), "end of file");
         }},
        {"the server closes the connection",
         [this] {
             channel_->close();
             EXPECT_TRUE(atEnd(peer_->fd()));
         }},
        {"a request once the wait has passed",
         [this] {
             std::this_thread::sleep_for(20ms);
             ASSERT_TRUE(peer_->write(frame(100, 10).bytes));
             auto answer = peer_->readFrame();
             ASSERT_TRUE(answer);
             EXPECT_EQ(answer->header.id, 100u);
         }},
        {"a request with a descriptor",
         [this] {
             int p[2];
             ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
             FileDescriptor writeEnd(p[1]);
             ASSERT_TRUE(sendWithDescriptors(peer_->fd(),
                                             frame(100, 10, {Value(FileDescriptor(p[0]))})));
             auto answer = peer_->readFrame();
             ASSERT_TRUE(answer);
             EXPECT_EQ(answer->header.id, 100u);
             EXPECT_EQ(descriptors_, 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameChannel::Limits limits;
        limits.holdReading = true;
        descriptors_ = 0;
        open(limits, [this](wire::Frame f) {
            uint64_t id = f.header.id;
            if (const Value* fd = f.body.find("fd0"); fd && fd->isFd())
                ++descriptors_;
            // Answered on the reading thread, once this returns.
            dispatch::globalQueue()->async(
                [channel = channel_, id] { EXPECT_TRUE(channel->send(frame(id, 10)).ok()); });
        });
        for (uint64_t id = 1; id <= 8; ++id) {
            SCOPED_TRACE(id);
            ASSERT_TRUE(peer_->write(frame(id, 10).bytes));
            auto answer = peer_->readFrame();
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->header.id, id);
        }
        c.then();
        hangUpAndForget();
    }
}

TEST_F(FrameChannelTest, TooMuchUnreadClosesTheConnectionOnce) {
    FrameChannel::Limits limits;
    limits.maxUnsentBytes = 64 * 1024;
    open(limits);
    int sent = 0;
    while (channel_->send(frame(uint64_t(++sent), 4000)).ok())
        ASSERT_LT(sent, 100);
    EXPECT_GT(sent, 10);
    EXPECT_EQ(channel_->unsentBytes(), 0u) << "what waited is let go of";
    ASSERT_TRUE(waitUntil([&] { return closedWith().has_value(); }));
    EXPECT_EQ(*closedWith(), "the peer left more than 65536 bytes unread");
}

TEST_F(FrameChannelTest, NothingReadForTheTimeOutClosesTheConnection) {
    auto clock = Clock::installManual();
    open({});
    int sent = 0;
    while (channel_->unsentBytes() < 50'000)
        ASSERT_TRUE(channel_->send(frame(uint64_t(++sent), 2000)).ok());

    clock->advance(29s);
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(closedWith());
    // Reading some moves the time-out on.
    size_t before = channel_->unsentBytes();
    ASSERT_TRUE(peer_->readFrame().has_value());
    ASSERT_TRUE(waitUntil([&] { return channel_->unsentBytes() < before; }));
    clock->advance(2s);
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(closedWith()) << "31 s since the first write, 2 s since the last progress";

    clock->advance(29s);
    ASSERT_TRUE(waitUntil([&] { return closedWith().has_value(); }));
    EXPECT_EQ(*closedWith(), "the peer read nothing for 30 s");
    EXPECT_FALSE(channel_->send(frame(1000, 10)).ok());
}

TEST(FrameChannelLimits, SettingsArePositiveWholeNumbers) {
    struct Case {
        const char* text;
        std::optional<size_t> value;
    } cases[] = {{"64", 64},         {"262144", 262144}, {"1", 1},        {"0", std::nullopt},
                 {"-5", std::nullopt}, {"12k", std::nullopt}, {"", std::nullopt},
                 {" 7", std::nullopt}, {nullptr, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        EXPECT_EQ(FrameChannel::Limits::parseSetting(c.text), c.value);
    }
}

} // namespace
} // namespace tubetest
