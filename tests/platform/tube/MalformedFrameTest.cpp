// A peer that breaks the wire form loses its own connection, with an error logged, and
// nothing else changes.
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/DevicePath.h"
#include "platform/tube/FrameStallTimer.h"
#include "platform/tube/PartialFrameBudget.h"
#include "platform/tube/ServiceSocket.h"
#include "platform/tube/Tube.h"
#include "platform/tube/UnixSocket.h"
#include "platform/tube/WireFormat.h"
#include "tests/platform/tube/EchoService.h"
#include "tests/platform/tube/TubeTestSupport.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tubetest {
namespace {

using namespace platform;
using namespace platform::tube;

constexpr const char* kService = "com.velbin.test.echo";

// Builds a frame header by hand, so that a test can claim lengths and kinds the encoder would not
// produce. The length counts the header as well as the body and goes out highest byte first: the
// casts keep the low eight bits of each shift. Sixteen zero bytes fill the rest.
Data header(uint32_t bodyBytes, uint8_t kind = 1, uint8_t fdCount = 0) {
    uint32_t length = uint32_t(wire::kHeaderBytes) + bodyBytes;
    Data d{uint8_t(length >> 24),
           uint8_t(length >> 16),
           uint8_t(length >> 8),
           uint8_t(length),
           wire::kVersion,
           kind,
           0,
           fdCount};
    d.insert(d.end(), 16, 0);
    return d;
}

Data withBody(Data h, const Data& body) {
    h.insert(h.end(), body.begin(), body.end());
    return h;
}

Data validFrame() {
    auto f =
        wire::encodeFrame({wire::Kind::Message, 0, 0, 1, 0}, Value(Dictionary{{"op", "echo"}}));
    return f->bytes;
}

// A thousand containers of one element each, nested, with a single null at the bottom: 5 bytes a
// level and 1 more make a body of 5001 bytes. The frame is small and its length is right, so depth
// is the only thing wrong with it.
Data depthBomb() {
    Data body;
    for (int i = 0; i < 1000; ++i)
        body.insert(body.end(), {0x0A, 0, 0, 0, 1});
    body.push_back(0x00);
    return withBody(header(uint32_t(body.size())), body);
}

// Sends the bytes in one message with `fdCount` descriptors of /dev/null attached. A short send
// counts as failure. MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE
// that would end the test.
bool sendWithFds(int sock, const Data& bytes, size_t fdCount) {
    // Owns the descriptors until sendmsg has returned. The kernel then holds its own references to
    // the files in flight, so closing ours on return does not take them from the receiver.
    std::vector<FileDescriptor> files;
    std::vector<int> fds;
    for (size_t i = 0; i < fdCount; ++i) {
        files.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        fds.push_back(files.back().get());
    }
    std::vector<unsigned char> control(CMSG_SPACE(sizeof(int) * fds.size()));
    iovec iov{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // With no descriptors the control part is left out altogether, not sent as an empty rights
    // message.
    if (!fds.empty()) {
        msg.msg_control = control.data();
        msg.msg_controllen = control.size();
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
    }
    return ::sendmsg(sock, &msg, MSG_NOSIGNAL) == ssize_t(bytes.size());
}

// A message body of `count` nulls: a few bytes that decode to forty times as many.
Data manyNulls(uint32_t count) {
    // One dictionary entry, "a", whose value is an array. The array's count follows, highest byte
    // first: 200,000 goes out as 00 03 0D 40. With one byte for each null the body comes to
    // 200,015 bytes.
    Data body{0x0B, 0, 0, 0, 1, 0, 0, 0, 1, 'a', 0x0A};
    for (int shift : {24, 16, 8, 0})
        body.push_back(uint8_t(count >> shift));
    body.insert(body.end(), count, 0x00);
    return withBody(header(uint32_t(body.size())), body);
}

// A Message frame with a body of `bytes` bytes of data, less its last byte.
Data unfinishedFrame(size_t bytes) {
    auto f = wire::encodeFrame({wire::Kind::Message, 0, 0, 1, 0},
                               Value(Dictionary{{"pad", Data(bytes, 1)}}));
    Data d = f->bytes;
    // The header still announces the full length, so the receiver goes on waiting for one more
    // byte and keeps what it has.
    d.pop_back();
    return d;
}

// Nothing to read yet, and no end of file: the server keeps this connection.
bool stillOpen(int sock) {
    pollfd p{sock, POLLIN, 0};
    // A zero time-out makes this a look at the present moment. Waiting bytes, a hang-up or an
    // error all make poll return 1, and so count as not open.
    return ::poll(&p, 1, 0) == 0;
}

// End of file within the time: the server closed this connection.
bool closedByServer(int sock) {
    // Real time, not the platform clock, so the deadline still passes in tests that install a
    // manual clock.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{sock, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buf[256];
        ssize_t n = ::recv(sock, buf, sizeof buf, 0);
        // Zero is end of file, and a negative result, such as a reset, also counts as closed.
        // Bytes the server sent before closing are read and dropped, and the loop goes on.
        if (n <= 0)
            return true;
    }
    return false;
}

TEST(MalformedFrame, ClosesOnlyTheOffendingConnection) {
    LongRoot root;
    setDeviceRoot(root.path());
    LogCapture logs;
    auto service = EchoService::start(kService);
    ASSERT_TRUE(service.ok());
    auto good = Connection::create(kService, dispatch::Queue::serial("test.good"));
    // The handler shares ownership of the counter, so it stays valid even if an event comes after
    // the test body has returned.
    auto goodErrors = std::make_shared<std::atomic<int>>(0);
    good->setEventHandler([goodErrors](const Event& e) { *goodErrors += e.isError(); });
    good->resume();
    // One echo before the bad frames proves that the good connection works, so a later failure can
    // be put down to a case.
    ASSERT_TRUE(good->sendWithReplySync({{"op", "echo"}}).isMessage());

    Data valid = validFrame();
    struct Case {
        const char* name;
        Data bytes;
        size_t fds = 0;
        bool thenEndOfFile = false;
    };
    // Each case has a connection of its own and one thing wrong. The descriptors case sends a
    // valid frame, so only the number attached is at fault; the truncated one also needs the end
    // of file, or the server would just wait for the rest.
    const Case cases[] = {
        {"oversized length", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"truncated frame then end of file", Data(valid.begin(), valid.end() - 3), 0, true},
        {"garbage payload",
         Data{0,    0,    0,    24,   0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
              0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}},
        {"bad type tag", withBody(header(1), {0xEE})},
        {"too many descriptors", valid, wire::kMaxFds + 8},
        {"depth bomb", depthBomb()},
        {"message that is no dictionary", withBody(header(5), {0x0A, 0, 0, 0, 0})},
        {"frame that decodes to forty times its bytes", manyNulls(200'000)},
    };
    size_t closings = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sock = ServiceSocket::connect(kService);
        ASSERT_TRUE(sock.ok());
        ASSERT_TRUE(sendWithFds(sock->get(), c.bytes, c.fds));
        // Only the sending side is shut, so the socket can still see the server close its end.
        if (c.thenEndOfFile)
            ::shutdown(sock->get(), SHUT_WR);
        EXPECT_TRUE(closedByServer(sock->get()));
        ++closings;
        // The captured log grows over the whole loop, so the count is compared with the number of
        // cases so far. A fixed 1 would be met by the first case's line.
        EXPECT_TRUE(waitUntil([&] { return logs.count("closing connection") >= closings; }))
            << "the reason is logged";

        // The case's name is the value echoed, so a reply belonging to another round would not
        // pass.
        Event e = good->sendWithReplySync({{"op", "echo"}, {"value", c.name}});
        ASSERT_TRUE(e.isMessage()) << e.description();
        EXPECT_EQ(e.message().find("echo")->asString(), c.name);
    }
    EXPECT_EQ(goodErrors->load(), 0);
    good->cancel();
    (*service)->listener()->cancel();
}

class UnfinishedFrames : public ::testing::Test {
protected:
    // ASSERT leaves SetUp at the first failure. The closing echo makes sure the good connection is
    // up before a test starts to fill the budget.
    void SetUp() override {
        setDeviceRoot(root.path());
        auto started = EchoService::start(kService);
        ASSERT_TRUE(started.ok());
        service = std::move(*started);
        good = Connection::create(kService, dispatch::Queue::serial("test.good"));
        good->setEventHandler([](const Event&) {});
        good->resume();
        ASSERT_TRUE(served());
    }
    void TearDown() override {
        good->cancel();
        service->listener()->cancel();
    }

    bool served() {
        Event e = good->sendWithReplySync({{"op", "echo"}, {"value", "still here"}});
        return e.isMessage() && e.message().find("echo")->asString() == "still here";
    }
    // The service runs in this process, so the shared budget read here is the one it charges.
    // Tests take a reading first and compare differences, as the budget may not start at zero.
    static size_t held() { return PartialFrameBudget::shared().held(); }

    LongRoot root;
    LogCapture logs;
    std::shared_ptr<EchoService> service;
    std::shared_ptr<Connection> good;
};

// Each connection's frame is within bounds, but together they would hold more than one user's
// share of the budget: the connection whose frame began first closes to make room, and the
// newcomer and the others keep theirs.
TEST_F(UnfinishedFrames, PastTheBudgetTheOldestFrameMakesRoomForTheNewcomer) {
    const size_t before = held();
    const Data part = unfinishedFrame(15u << 20);
    // The number of partial frames that fit in what is left of one user's share; one more goes
    // past it. At least two are needed, so that a holder remains to be checked after the oldest
    // has gone.
    const size_t fit = (PartialFrameBudget::kMaxUserShareBytes - before) / part.size();
    ASSERT_GE(fit, 2u);
    std::vector<FileDescriptor> holders;
    for (size_t i = 0; i < fit; ++i) {
        auto sock = ServiceSocket::connect(kService);
        ASSERT_TRUE(sock.ok());
        ASSERT_TRUE(UnixSocket::sendAll(sock->get(), part).ok());
        holders.push_back(std::move(*sock));
        // Waiting until this frame is fully counted before the next connection is made fixes which
        // frame is oldest. Sent together, they could begin in any order.
        ASSERT_TRUE(waitUntil([&] { return held() == before + (i + 1) * part.size(); }));
    }

    auto newcomer = ServiceSocket::connect(kService);
    ASSERT_TRUE(newcomer.ok());
    ASSERT_TRUE(UnixSocket::sendAll(newcomer->get(), part).ok());
    EXPECT_TRUE(closedByServer(holders.front().get())) << "the oldest frame went";
    EXPECT_TRUE(waitUntil([&] { return logs.contains("gave its room in the budget"); }))
        << "the reason is logged";
    // One frame left and one of the same size came, so the total is again `fit` frames, not one
    // more.
    EXPECT_TRUE(waitUntil([&] { return held() == before + fit * part.size(); }));
    EXPECT_TRUE(stillOpen(newcomer->get()));
    // Starts at 1 because holder 0 is the one that was closed.
    for (size_t i = 1; i < holders.size(); ++i)
        EXPECT_TRUE(stillOpen(holders[i].get()));
    EXPECT_TRUE(served());

    // Clearing the vector and assigning an empty descriptor close our ends. The server sees that
    // and gives the bytes back, so the total must return to where it began.
    holders.clear();
    newcomer = FileDescriptor();
    EXPECT_TRUE(waitUntil([&] { return held() == before; })) << "their bytes go with them";
}

// On the platform clock: quiet for the time-out part-way through a frame closes the
// connection and lets its bytes go; bytes that keep coming keep it.
TEST_F(UnfinishedFrames, AFrameThatStopsArrivingClosesItsConnection) {
    // Installed before the connection and its frame, so that their times are counted on the clock
    // the test moves.
    auto clock = Clock::installManual();
    const size_t before = held();
    // Large enough that its least rate allows more than the test's time.
    const Data part = unfinishedFrame(8u << 20);
    auto sock = ServiceSocket::connect(kService);
    ASSERT_TRUE(sock.ok());
    // Ten bytes are kept back: five go out later to show progress, and the frame stays unfinished
    // even then.
    ASSERT_TRUE(UnixSocket::sendAll(sock->get(), {part.data(), part.size() - 10}).ok());
    ASSERT_TRUE(waitUntil([&] { return held() == before + part.size() - 10; }));

    clock->advance(FrameStallTimer::kStallTimeout - 1s);
    EXPECT_TRUE(stillOpen(sock->get()));
    ASSERT_TRUE(UnixSocket::sendAll(sock->get(), {part.data() + part.size() - 10, 5}).ok());
    // The clock must not move until the server has taken the five bytes, or their arrival would be
    // put at a later time than the test means.
    ASSERT_TRUE(waitUntil([&] { return held() == before + part.size() - 5; }));
    // Nearly two time-outs have now passed since the frame began, but only one less a second since
    // the last bytes. A timer that was not restarted by them would have closed the connection.
    clock->advance(FrameStallTimer::kStallTimeout - 1s);
    EXPECT_TRUE(stillOpen(sock->get())) << "bytes came within the time-out";

    // Two more seconds make the silence one second longer than the time-out.
    clock->advance(2s);
    EXPECT_TRUE(closedByServer(sock->get()));
    EXPECT_TRUE(waitUntil([&] { return logs.contains("stopped arriving"); }));
    EXPECT_TRUE(waitUntil([&] { return held() == before; }));
    EXPECT_TRUE(served());
}

// On the platform clock: a frame that keeps coming, a byte every 2 s, still closes once it is
// slower than the least rate allows (the time-out, and a second for each part of the rate).
TEST_F(UnfinishedFrames, AFrameThatTricklesClosesItsConnection) {
    auto clock = Clock::installManual();
    const size_t before = held();
    const size_t rate = FrameStallTimer::kMinBytesPerSecond;
    // The data is 1000 bytes short of two seconds' worth, which leaves room for the header and the
    // dictionary around it. More than one second's worth and less than two earns 2 s.
    const Data part = unfinishedFrame(2 * rate - 1000); // under 2 s of the rate, with its header
    const size_t first = part.size() - 10;
    const auto allowed = FrameStallTimer::kStallTimeout + 2s; // what its bytes earned
    auto sock = ServiceSocket::connect(kService);
    ASSERT_TRUE(sock.ok());
    ASSERT_TRUE(UnixSocket::sendAll(sock->get(), {part.data(), first}).ok());
    ASSERT_TRUE(waitUntil([&] { return held() == before + first; }));
    size_t sent = first;
    // A byte every 2 s keeps the frame from falling silent, so only the rate can close it. If the
    // time-out were 10 s, the allowance would be 12 s, and the loop would send at 2, 4, 6, 8 and
    // 10 s.
    for (auto at = 2s; at < allowed; at += 2s) {
        clock->advance(2s);
        EXPECT_TRUE(stillOpen(sock->get())) << at.count() << " s in";
        ASSERT_TRUE(UnixSocket::sendAll(sock->get(), {part.data() + sent, 1}).ok());
        ++sent;
        ASSERT_TRUE(waitUntil([&] { return held() == before + sent; }));
    }
    // This step takes the clock to the end of the allowance or past it. The log line checked below
    // tells this closing from one for silence.
    clock->advance(2s);
    EXPECT_TRUE(closedByServer(sock->get()));
    EXPECT_TRUE(waitUntil([&] { return logs.contains("came too slowly"); }));
    EXPECT_TRUE(waitUntil([&] { return held() == before; }));
    EXPECT_TRUE(served());
}

} // namespace
} // namespace tubetest
