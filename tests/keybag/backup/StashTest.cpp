#include "keybag/backup/LVStash.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/runekeep/LVRunekeepAccess.h"
#include "keybag/service/LVOperations.h"
#include "tests/keybag/support/KeybagOperationCall.h"
#include "platform/nearfield/SimulatedSecureElement.h"
#include "tests/keybag/support/KeybagKernelTest.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace lockvaultd {
namespace {

using testing::OperationResult;
using testing::runOperation;
using testing::secretOf;

using platform::nearfield::SimulatedSecureElement;

const std::string kSeSecret = "se-secret";

class StashTest : public testing::KeybagKernelTest {
protected:
    void SetUp() override {
        KeybagKernelTest::SetUp();
        runekeep_reset_for_testing();
        installSystemBag();
    }
    void TearDown() override {
        runekeep_set_tally_poster_for_testing({});
        platform::nearfield::resetHardwareManagerForTesting();
        runekeep_reset_for_testing();
        KeybagKernelTest::TearDown();
    }

    // An element whose byte 10 names the slot authorized for update.
    void installElement(uint8_t updateSlot) {
        platform::Data data(11, 0xEE);
        data[10] = updateSlot;
        ASSERT_TRUE(SimulatedSecureElement::install(root(), {{"Data", platform::Value(data)}}));
        platform::nearfield::setHardwareManagerForTesting(std::make_shared<SimulatedSecureElement>(
            hostPath(platform::nearfield::kSimulatedElementFile)));
    }
    void withoutElement() { platform::nearfield::setHardwareManagerForTesting(nullptr); }

    bool bound() {
        uint32_t state = 0;
        EXPECT_EQ(jpk_get_lock_state(0, &state), 0u);
        return state & kJPKLockStateSEBound;
    }
    int64_t elementCalls(const char* request) {
        auto state = SimulatedSecureElement::readState(root());
        auto calls = state.find("Calls");
        if (calls == state.end() || !calls->second.isDictionary())
            return 0;
        auto count = calls->second.asDictionary().find(request);
        return count == calls->second.asDictionary().end() ? 0 : count->second.asInt();
    }

    template <class F, class... A> static OperationResult call(F work, A&&... arguments) {
        return runOperation(work, LVCaller{}, std::forward<A>(arguments)...);
    }
    static OperationResult create(uint32_t mode) {
        return call(ops::stashCreatewithSecret, LVSecret{}, int64_t(mode));
    }
};

TEST_F(StashTest, CreateCommitVerifyDestroyThroughTheService) {
    EXPECT_EQ(call(ops::stashCommitwithReply).error, int(0xE00002F0u))
        << "nothing to commit"; // kJPKNotFound
    auto unverified = call(ops::stashVerifywithReply);
    EXPECT_EQ(unverified.error, 0);
    EXPECT_EQ(unverified.values, platform::Array{platform::Value(int64_t(0))});

    EXPECT_EQ(create(0).error, 0);
    EXPECT_TRUE(logged("passcode=NULL"));
    EXPECT_TRUE(logged("Keybag not bound to SE - not Authorizing"));
    EXPECT_EQ(call(ops::stashCommitwithReply).error, 0);
    auto verified = call(ops::stashVerifywithReply);
    EXPECT_EQ(verified.error, 0);
    EXPECT_EQ(verified.values, platform::Array{platform::Value(int64_t(1))});

    EXPECT_EQ(call(ops::stashDestroywithReply).error, 0);
    EXPECT_EQ(call(ops::stashVerifywithReply).values, platform::Array{platform::Value(int64_t(0))});
}

TEST_F(StashTest, CreateWithAWrongSecretAnswersTheKeyStoresCode) {
    auto result = call(ops::stashCreatewithSecret, secretOf("wrong"), int64_t(1));
    EXPECT_NE(result.error, 0);
    EXPECT_TRUE(logged("passcode=SECRET"));
    EXPECT_TRUE(logged("jpk_stash_create failed"));
}

TEST_F(StashTest, BoundBagUpdatesTheSecureElementOrRecovers) {
    struct Case {
        const char* name;
        bool element;
        uint8_t updateSlot;
        uint32_t mode;
        int error;
        int64_t authorizeCalls;
        bool stillBound;
        const char* logLine;
    } cases[] = {
        {"no element: soft recovery unbinds", false, 0xEE, 1, 0, 0, false,
         "SE soft recovery success"},
        {"mode 3, already de-authorized", true, 0xEE, 3, 0, 0, true, "de-authorizing SE update"},
        {"mode 3 withdraws the authorization", true, 4, 3, 0, 1, true,
         "de-authorized SE update"},
        {"mode 2 without a reset token", true, 0xEE, 2, -1, 0, true, "LVGetSEStuff() failed"},
    };
    std::map<std::string, int64_t> tallies;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runekeep_reset_for_testing(); // it keeps the element it found first
        tallies.clear();
        runekeep_set_tally_poster_for_testing([&](const char* key, int, int, int64_t value) {
            tallies[key] = value;
            return 0;
        });
        ASSERT_EQ(jpk_se_set_secret(0, kSeSecret.data(), kSeSecret.size()), 0u);
        ASSERT_TRUE(bound());
        if (c.element)
            installElement(c.updateSlot);
        else
            withoutElement();

        EXPECT_EQ(create(c.mode).error, c.error);
        EXPECT_TRUE(logged(c.logLine));
        EXPECT_EQ(bound(), c.stillBound);
        // Soft recovery reports where it came from (2) and why (2: no session).
        auto recovery = tallies.find(kRunekeepTallyRecoveryRequired);
        EXPECT_EQ(recovery != tallies.end(), !c.element);
        if (recovery != tallies.end()) {
            EXPECT_EQ(recovery->second, 0x0200'0000'0203);
        }
        if (c.element) {
            EXPECT_EQ(elementCalls("authorizeUpdate"), c.authorizeCalls);
            auto data = SimulatedSecureElement::readState(root()).at("Data").asData();
            EXPECT_EQ(data.at(10), 0xEE);
        }
        std::filesystem::remove_all(hostPath(platform::nearfield::kSimulatedElementDirectory));
    }
}

TEST_F(StashTest, RestoreBagIsHandedOutOnce) {
    EXPECT_EQ(call(ops::stashLoadwithReply).error, EINVAL) << "no file";
    std::ofstream(hostPath(kLVRestoreBagPath)) << "restore-bag-bytes";

    auto first = call(ops::stashLoadwithReply);
    EXPECT_EQ(first.error, 0);
    std::string text = "restore-bag-bytes";
    EXPECT_EQ(first.values,
              platform::Array{platform::Value(platform::Data(text.begin(), text.end()))});
    EXPECT_FALSE(fileExists(kLVRestoreBagPath));
    EXPECT_EQ(call(ops::stashLoadwithReply).error, EINVAL);
}

} // namespace
} // namespace lockvaultd
