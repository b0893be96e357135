// A peer that breaks the wire form loses its own connection, with an error logged, and
// nothing else changes.
#include "platform/foundation/DevicePath.h"
#include "platform/tube/ServiceSocket.h"
#include "platform/tube/Tube.h"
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

Data depthBomb() {
    Data body;
    for (int i = 0; i < 1000; ++i)
        body.insert(body.end(), {0x0A, 0, 0, 0, 1});
    body.push_back(0x00);
    return withBody(header(uint32_t(body.size())), body);
}

bool sendWithFds(int sock, const Data& bytes, size_t fdCount) {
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

// End of file within the time: the server closed this connection.
bool closedByServer(int sock) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{sock, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buf[256];
        ssize_t n = ::recv(sock, buf, sizeof buf, 0);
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
    auto goodErrors = std::make_shared<std::atomic<int>>(0);
    good->setEventHandler([goodErrors](const Event& e) { *goodErrors += e.isError(); });
    good->resume();
    ASSERT_TRUE(good->sendWithReplySync({{"op", "echo"}}).isMessage());

    Data valid = validFrame();
    struct Case {
        const char* name;
        Data bytes;
        size_t fds = 0;
        bool thenEndOfFile = false;
    };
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
    };
    size_t closings = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sock = ServiceSocket::connect(kService);
        ASSERT_TRUE(sock.ok());
        ASSERT_TRUE(sendWithFds(sock->get(), c.bytes, c.fds));
        if (c.thenEndOfFile)
            ::shutdown(sock->get(), SHUT_WR);
        EXPECT_TRUE(closedByServer(sock->get()));
        ++closings;
        EXPECT_TRUE(waitUntil([&] { return logs.count("closing connection") >= closings; }))
            << "the reason is logged";

        Event e = good->sendWithReplySync({{"op", "echo"}, {"value", c.name}});
        ASSERT_TRUE(e.isMessage()) << e.description();
        EXPECT_EQ(e.message().find("echo")->asString(), c.name);
    }
    EXPECT_EQ(goodErrors->load(), 0);
    good->cancel();
    (*service)->listener()->cancel();
}

} // namespace
} // namespace tubetest
