// The upcall port of the running crated, reached as the kernel and as an ordinary process.
#include "containers/upcall/QRVUpcallMessage.h"
#include "platform/simkernel/UpcallPort.h"
#include "platform/svcmgr/Protocol.h"
#include "tests/containers/front/CratedProcessFixture.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <future>
#include <poll.h>
#include <sys/socket.h>

namespace cratedtest {
namespace {

namespace sk = platform::simkernel;
using platform::Value;

constexpr const char* kPort = "com.velbin.crated.upcall";
constexpr uint32_t kRequestId = 322514900;

// The container paths of com.example.y for persona 501, as the kernel asks for them.
std::vector<uint8_t> containersRequest(const std::string& identifier = "com.example.y") {
    return sk::packUpcallItems({{0, true, identifier, 0}, {3, false, "", 501}});
}

// A reply with the paths and status 1.
::testing::AssertionResult answered(const platform::Result<sk::UpcallPacket>& reply) {
    if (!reply.ok())
        return ::testing::AssertionFailure() << reply.error().description();
    auto items = sk::unpackUpcallItems(reply->outOfLine);
    if (reply->message.size() != 52 || !items || items->empty() || items->back().number != 1)
        return ::testing::AssertionFailure() << "no container paths in the reply";
    return ::testing::AssertionSuccess();
}

class CratedUpcallProcessTest : public CratedProcessFixture {
protected:
    void SetUp() override {
        CratedProcessFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Any request starts the daemon, which checks the upcall port in before it serves.
        auto started = ask(kPlain, {{"Command", Value(uint64_t(0))},
                                    {"ContainerClass", Value(uint64_t(2))},
                                    {"UserID", Value(uint64_t(1))}});
        ASSERT_EQ(replyError(started), 21u) << Value(started).description();
    }
    static int32_t returnCode(const sk::UpcallPacket& reply) {
        int32_t code = 0;
        std::memcpy(&code, reply.message.data() + 32, 4);
        return code;
    }
};

TEST_F(CratedUpcallProcessTest, KernelGetsContainersAndOthersAreRefused) {
    auto reply =
        sk::sendUpcall(kPort, true, kRequestId,
                       sk::packUpcallItems({{0, true, "com.example.y", 0}, {3, false, "", 501}}));
    ASSERT_TRUE(reply.ok()) << reply.error().description();
    ASSERT_EQ(reply->message.size(), 52u);
    auto items = sk::unpackUpcallItems(reply->outOfLine);
    ASSERT_TRUE(items);
    std::vector<uint16_t> types;
    for (const auto& item : *items)
        types.push_back(item.valueType);
    EXPECT_EQ(types, (std::vector<uint16_t>{100, 1, 2, 0}));
    ASSERT_EQ(items->size(), 4u);
    EXPECT_EQ(items->back().number, 1u);
    EXPECT_TRUE(std::filesystem::is_directory((*items)[1].text)) << (*items)[1].text;

    auto refused = sk::sendUpcall(kPort, false, kRequestId, sk::packUpcallItems({}));
    ASSERT_TRUE(refused.ok()) << refused.error().description();
    ASSERT_EQ(refused->message.size(), 36u);
    EXPECT_EQ(returnCode(*refused), 5);
}

// A message one byte short of the header it declares must not be padded into one and served.
TEST_F(CratedUpcallProcessTest, ShortMessageIsNotServed) {
    struct Case {
        const char* name;
        size_t sent;
        bool answered;
    };
    const Case cases[] = {{"whole header", 52, true}, {"one byte short", 51, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto socket = sk::connectUpcallPort(kPort, true);
        ASSERT_TRUE(socket.ok()) << socket.error().description();
        std::vector<uint8_t> message = crated::QRVUpcallMakeRequestHeader(0, 0);
        message.resize(c.sent);
        ASSERT_TRUE(sk::sendUpcallPacket(socket->get(), message, {}).ok());
        auto reply = sk::receiveUpcallPacket(socket->get());
        ASSERT_TRUE(reply.ok()) << reply.error().description();
        EXPECT_EQ(!reply->message.empty(), c.answered);
    }
}

// A root peer that sends upcalls and reads no reply, on either path, costs only its own
// connection: crated stops reading it and the kernel is answered at once.
TEST_F(CratedUpcallProcessTest, APeerThatNeverReadsDoesNotHoldUpTheKernel) {
    struct Case {
        const char* name;
        bool kernelPath;
    };
    const Case cases[] = {{"public path", false}, {"kernel path", true}};
    const std::vector<uint8_t> data = containersRequest();
    std::vector<uint8_t> packet = crated::QRVUpcallMakeRequestHeader(0, uint32_t(data.size()));
    packet.insert(packet.end(), data.begin(), data.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto attacker = sk::connectUpcallPort(kPort, c.kernelPath);
        ASSERT_TRUE(attacker.ok()) << attacker.error().description();
        // Until its socket stays full: crated has stopped reading it.
        int sent = 0;
        for (; sent < 20000; ++sent) {
            if (::send(attacker->get(), packet.data(), packet.size(),
                       MSG_DONTWAIT | MSG_NOSIGNAL) >= 0)
                continue;
            ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << std::strerror(errno);
            pollfd room{attacker->get(), POLLOUT, 0};
            if (::poll(&room, 1, 200) == 0)
                break;
        }
        ASSERT_LT(sent, 20000);

        auto kernel = sk::connectUpcallPort(kPort, true);
        ASSERT_TRUE(kernel.ok()) << kernel.error().description();
        ASSERT_TRUE(
            sk::sendUpcallPacket(kernel->get(),
                                 crated::QRVUpcallMakeRequestHeader(0, uint32_t(data.size())), data)
                .ok());
        pollfd ready{kernel->get(), POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 1000), 1) << "the kernel's upcall waited over a second";
        auto reply = sk::receiveUpcallPacket(kernel->get());
        ASSERT_TRUE(reply.ok()) << reply.error().description();
        EXPECT_TRUE(answered(platform::Result<sk::UpcallPacket>(std::move(*reply))));
    }
}

// A crated started by hand leaves the port svcmgr holds alone and ends; upcalls still reach
// the crated svcmgr starts.
TEST_F(CratedUpcallProcessTest, CratedStartedByHandLeavesThePortToSvcmgr) {
    // Its command socket comes first: without svcmgr's socket file this crated claims it anew
    // and goes on to the port.
    std::filesystem::remove(device.hostPath("/private/var/run/tube/com.velbin.crated"));
    auto run = device.run(crated::QRVBuiltProgramPath());
    EXPECT_EQ(run.exitCode, 255) << run.out << run.err;
    const std::string log = cratedLog();
    EXPECT_NE(log.find("QRVKernServerStart: bootstrap_check_in: "), std::string::npos) << log;
    EXPECT_NE(log.find("a server already listens on"), std::string::npos) << log;
    EXPECT_TRUE(answered(sk::sendUpcall(kPort, true, kRequestId, containersRequest())));
}

TEST_F(CratedUpcallProcessTest, SimkernelctlSendsAnUpcall) {
    auto run = device.run(testsupport::builtProgram("platform/simkernel/simkernelctl"),
                          {"--root", device.root(), "upcall", "9=u:1"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "return code: 4\n");
    run = device.run(testsupport::builtProgram("platform/simkernel/simkernelctl"),
                     {"--root", device.root(), "upcall"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "return code: 0\n100: " + device.hostPath("/private/var/root") + "\n0: 1\n");
}

// crated as svcmgr knows it, not started until something asks for it.
class CratedUpcallDemandTest : public CratedProcessFixture {
protected:
    explicit CratedUpcallDemandTest(double timeScale = 1.0)
        : CratedProcessFixture({.timeScale = timeScale}) {}

    int64_t startCount() const {
        auto entry = device.service(crated::kQRVServiceLabel);
        auto it = entry.find(platform::svcmgr::protocol::kListStartCountKey);
        return it == entry.end() ? -1 : it->second.asInt();
    }
};

TEST_F(CratedUpcallDemandTest, AnUpcallStartsCratedAndIsAnswered) {
    ASSERT_EQ(device.servicePid(crated::kQRVServiceLabel), 0);
    auto run = device.run(testsupport::builtProgram("platform/simkernel/simkernelctl"),
                          {"--root", device.root(), "upcall", "0=s:com.example.y", "3=u:501"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("return code: 0\n")) << run.out;
    EXPECT_TRUE(run.out.ends_with("\n0: 1\n")) << run.out;
    EXPECT_GT(device.servicePid(crated::kQRVServiceLabel), 0);
    EXPECT_EQ(startCount(), 1);
}

// Every upcall of a burst is answered although crated is killed in the middle of it: the
// port svcmgr holds queues the upcalls for the crated it starts again, and the kernel sends
// again what a dying connection left unanswered.
TEST_F(CratedUpcallDemandTest, KillingCratedMidBurstLosesNoUpcall) {
    constexpr int kSenders = 4;
    constexpr int kEach = 40;
    std::atomic<int> answeredCount{0};
    std::vector<std::future<std::vector<std::string>>> senders;
    for (int i = 0; i < kSenders; ++i)
        senders.push_back(std::async(std::launch::async, [&answeredCount, i] {
            std::vector<std::string> failures;
            const std::string identifier = "com.example.burst" + std::to_string(i);
            for (int j = 0; j < kEach; ++j) {
                auto result = answered(
                    sk::sendUpcall(kPort, true, kRequestId, containersRequest(identifier)));
                if (result)
                    ++answeredCount;
                else
                    failures.push_back(result.message());
            }
            return failures;
        }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return answeredCount >= kSenders * kEach / 4; },
                                       std::chrono::seconds(60)));
    const pid_t first = device.servicePid(crated::kQRVServiceLabel);
    ASSERT_GT(first, 0);
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    for (auto& sender : senders) {
        const auto failures = sender.get();
        EXPECT_TRUE(failures.empty()) << failures.front();
    }
    EXPECT_EQ(answeredCount, kSenders * kEach);
    EXPECT_EQ(startCount(), 2);
}

// Idle exit after one second of the platform's clock, not thirty.
class CratedUpcallIdleTest : public CratedUpcallDemandTest {
protected:
    static constexpr double kScale = 1.0 / 30;
    CratedUpcallIdleTest() : CratedUpcallDemandTest(kScale) {}
};

// Upcalls are activity: crated answers them for several idle time-outs on end without an
// idle exit, and ends once they stop.
TEST_F(CratedUpcallIdleTest, UpcallsHoldTheIdleExitOff) {
    ASSERT_TRUE(answered(sk::sendUpcall(kPort, true, kRequestId, containersRequest())));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    int sent = 1;
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(answered(sk::sendUpcall(kPort, true, kRequestId, containersRequest())))
            << "upcall " << sent;
        ++sent;
    }
    EXPECT_EQ(startCount(), 1) << "crated ended while the kernel used it";
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return device.servicePid(crated::kQRVServiceLabel) == 0; },
                               std::chrono::seconds(20)));
}

} // namespace
} // namespace cratedtest
