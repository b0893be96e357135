// The upcall port of the running crated, reached as the kernel and as an ordinary process.
#include "containers/upcall/QRVUpcallMessage.h"
#include "platform/simkernel/UpcallPort.h"
#include "tests/containers/front/CratedProcessFixture.h"

#include <cstring>
#include <filesystem>

namespace cratedtest {
namespace {

namespace sk = platform::simkernel;
using platform::Value;

constexpr const char* kPort = "com.velbin.crated.upcall";
constexpr uint32_t kRequestId = 322514900;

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

} // namespace
} // namespace cratedtest
