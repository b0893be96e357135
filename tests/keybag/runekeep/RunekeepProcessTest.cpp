#include "keybag/front/LVBootVariables.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/PropertyList.h"
#include "platform/nearfield/SimulatedSecureElement.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/keybag/support/KeybagHarness.h"
#include "tests/keybag/support/KeybagServiceClient.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lockvaultd {
namespace {

using testing::KeybagCaller;
using testing::KeybagReply;

// A device whose passcode can be bound to its (simulated) secure element.
class RunekeepProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            platform::devinfo::writeAnswers(
                device_.root(), {{"HasSEP", platform::Value(true)},
                                 {platform::devinfo::kDevinfoRoleSecondSecureElementCondition,
                                  platform::Value(true)}})
                .ok());
        ASSERT_TRUE(platform::nearfield::SimulatedSecureElement::install(device_.root()));
        ASSERT_EQ(device_.runLockvaultd().exitCode, 0) << device_.logs();
        // The harness knows a started daemon by its line for a device without the element;
        // this one has it, so the daemon is known by the end of its element start-up.
        device_.startDaemon();
        ASSERT_TRUE(device_.daemonRunning()) << device_.logs();
        ASSERT_NE(device_.daemonLog().find("runekeep_prewarm:"), std::string::npos)
            << device_.logs();
        ASSERT_EQ(call("1", {"--null", "--int", "0", "--secret", "1234", "--null"}).error, 0)
            << device_.logs();
    }

    KeybagReply call(const std::string& operation, const std::vector<std::string>& args,
                     KeybagCaller caller = KeybagCaller::Device) {
        KeybagReply reply = testing::callKeybagService(device_.root(), caller, operation, args);
        EXPECT_TRUE(reply.answered) << reply.output;
        return reply;
    }
    platform::Dictionary systemBag() {
        platform::Value state(device_.kernelState());
        const platform::Value* bag = state.find("keyStore");
        bag = bag ? bag->find("system") : nullptr;
        return bag && bag->isDictionary() ? bag->asDictionary() : platform::Dictionary{};
    }
    bool bound() {
        auto bag = systemBag();
        return bag.count("seBound") && bag["seBound"].asBool();
    }
    // Work queued by the daemon ends within moments.
    template <class Condition> static bool waitFor(Condition done) {
        return testsupport::waitUntil(done, std::chrono::seconds(10),
                                      std::chrono::milliseconds(25));
    }
    bool waitUntilBound() {
        return waitFor([this] { return bound(); });
    }
    int64_t unlockResult(const std::string& passcode) {
        KeybagReply reply = call("55", {"--secret", passcode});
        EXPECT_EQ(reply.error, 0);
        return reply.values.empty() ? -1 : reply.values[0].asInt();
    }

    testing::KeybagDevice device_;
};

// One daemon for the whole scenario: the harness takes long to see this daemon started.
TEST_F(RunekeepProcessTest, EnrolUnlockChangeAndRecover) {
    for (const char* operation : {"54", "55", "56"}) {
        SCOPED_TRACE(operation);
        std::vector<std::string> args = std::string(operation) == "56"
                                            ? std::vector<std::string>{"--int", "0"}
                                            : std::vector<std::string>{"--secret", "1234"};
        EXPECT_EQ(call(operation, args, KeybagCaller::None).error, 1);
    }
    EXPECT_FALSE(bound());

    EXPECT_EQ(call("54", {"--secret", "1234"}).error, 0);
    ASSERT_TRUE(waitUntilBound()) << device_.daemonLog();
    EXPECT_EQ(systemBag()["seSlot"].asInt(), 0);
    EXPECT_EQ(unlockResult("1234"), 0) << device_.daemonLog();

    // The change moves the bag to the element's next slot and keeps it bound.
    EXPECT_EQ(call("1", {"--secret", "1234", "--secret", "5678", "--null"}).error, 0)
        << device_.daemonLog();
    EXPECT_TRUE(bound());
    EXPECT_EQ(systemBag()["seSlot"].asInt(), 1);
    EXPECT_EQ(unlockResult("5678"), 0) << device_.daemonLog();

    EXPECT_EQ(call("56", {"--int", "256"}).error, 0); // no session is ever opened
    EXPECT_EQ(uint32_t(unlockResult("5678")), 0xE007C015u);
    EXPECT_TRUE(systemBag()["recoveryRequested"].asBool());

    // Message 44: a failed recovery keeps the health record, a completed one ends it.
    const std::string health = device_.hostPath("/var/root/.qlv_runekeep_health");
    platform::Dictionary record{{"_DVERS", platform::Value(4)},
                                {"_DTIME", platform::Value(1)},
                                {"_DDATA", platform::Value(platform::Array{platform::Value(0)})}};
    ASSERT_TRUE(platform::writePropertyListFile(health, platform::Value(record),
                                                platform::PropertyListFormat::Binary)
                    .ok());
    ASSERT_TRUE(platform::simkernel::completeSecureElementRecovery(5).ok());
    ASSERT_TRUE(waitFor([&] {
        return device_.daemonLog().find("recovery completed with status 5") != std::string::npos;
    })) << device_.daemonLog();
    EXPECT_EQ(::access(health.c_str(), F_OK), 0);
    ASSERT_TRUE(platform::simkernel::completeSecureElementRecovery(0).ok());
    EXPECT_TRUE(waitFor([&] { return ::access(health.c_str(), F_OK) != 0; }))
        << device_.daemonLog();
    EXPECT_TRUE(waitFor([] {
        int exists = 0;
        std::string count;
        return getNVRam("runekeep-count", &exists, &count) == 0 && exists && count == "1";
    })) << device_.daemonLog();
    EXPECT_EQ(device_.daemonLog().find("success setting to '2'"), std::string::npos);
}

} // namespace
} // namespace lockvaultd
