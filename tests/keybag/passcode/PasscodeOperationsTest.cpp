#include "keybag/front/LVBootVariables.h"
#include "keybag/front/LVLog.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/keystore/LVKeyBagFiles.h"
#include "keybag/keystore/LVSecureSave.h"
#include "keybag/passcode/LVPersonaBagHandle.h"
#include "keybag/service/LVOperations.h"
#include "keybag/sessions/LVUserSessionKeys.h"
#include "keybag/sessions/LVUserSessionTable.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/keybag/support/KeybagKernelTest.h"
#include "tests/keybag/support/KeybagOperationCall.h"
#include "tests/support/TempDir.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace lockvaultd {
namespace {

using platform::Array;
using platform::Data;
using platform::Value;

constexpr const char* kSystemBagFile = "/private/var/keybags/systembag.kb";

Data bytes(const std::string& text) {
    return Data(text.begin(), text.end());
}

LVCaller callerAs(int persona) {
    LVCaller caller;
    caller.persona = persona;
    return caller;
}

template <class F, class... A> testing::OperationResult run(F work, A&&... arguments) {
    return testing::runOperation(work, callerAs(-1), std::forward<A>(arguments)...);
}

class PasscodeOperationsTest : public testing::KeybagKernelTest {
protected:
    void SetUp() override {
        KeybagKernelTest::SetUp();
        logFd_ = ::open(logDir_.file("daemon.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ASSERT_GE(logFd_, 0);
        lockvaultd_set_early_boot_log(logFd_);
        installSystemBag();
        ASSERT_EQ(LVSaveSystemBagHandle(0, kLVDataVolumeBase, nullptr, 1, kLVSaveRollWipeKey), 0);
        lv_reset_user_session_globals();
    }
    void TearDown() override {
        lv_reset_user_session_globals();
        lockvaultd_set_early_boot_log(-1);
        ::close(logFd_);
        KeybagKernelTest::TearDown();
    }

    // What the handlers logged.
    std::vector<std::string> daemonLines() {
        std::ifstream in(logDir_.file("daemon.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    bool logged(const std::string& fragment) { return count(fragment) > 0; }

    int change(const std::string& oldSecret, const std::string& newSecret,
               ops::Data opaque = std::nullopt) {
        return run(ops::changeSystemSecretfromOldSecret, testing::secretOf(oldSecret),
                   testing::secretOf(newSecret), std::move(opaque))
            .error;
    }
    bool systemAccepts(const std::string& passcode) {
        return jpk_unlock_device(0, passcode.data(), int32_t(passcode.size())) == 0;
    }
    void makeForeground(int32_t uid) {
        auto record = std::make_shared<platform::Dictionary>(platform::Dictionary{
            {kQLVUserSessionIDKey, Value(uid)}, {kQLVUserSessionForegroundKey, Value(true)}});
        lv_user_session_globals().userSessionTable.push_back(record);
        lv_note_foreground_change();
    }
    size_t count(const std::string& fragment) {
        size_t n = 0;
        for (const auto& line : daemonLines())
            n += line.find(fragment) != std::string::npos;
        return n;
    }

    testsupport::TempDir logDir_{"passcodelog"};
    int logFd_ = -1;
};

TEST_F(PasscodeOperationsTest, ChangeSetsThenReplacesThePasscode) {
    Data firstIV = fileIV(kSystemBagFile);

    EXPECT_EQ(change("", "s3cret-1"), 0);
    EXPECT_NE(fileIV(kSystemBagFile), firstIV) << "the file is saved with a new wipe key";
    EXPECT_TRUE(systemAccepts("s3cret-1"));
    EXPECT_TRUE(logged("oldpass=NULL newpass=SECRET no blob"));
    EXPECT_EQ(count("statistics"), 0u) << "a first passcode is no phrase change";

    EXPECT_NE(change("wrong", "s3cret-2"), 0);
    EXPECT_TRUE(logged("Can't change passcode: 0x"));
    EXPECT_TRUE(systemAccepts("s3cret-1")) << "a refused change keeps the passcode";

    EXPECT_EQ(change("s3cret-1", "s3cret-2"), 0);
    EXPECT_TRUE(systemAccepts("s3cret-2"));
    EXPECT_FALSE(systemAccepts("s3cret-1"));
    EXPECT_EQ(count("statistics"), 1u);
    for (const auto& line : daemonLines())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    for (const auto& line : logLines())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST_F(PasscodeOperationsTest, EscrowMaterialIsWhatTheLastChangeStored) {
    ASSERT_EQ(change("", "s3cret-1", bytes("escrow-1")), 0);
    EXPECT_TRUE(logged("has blob"));
    auto result = run(ops::getPasscodeBlobWithReply);
    EXPECT_EQ(result.error, 0);
    ASSERT_EQ(result.values.size(), 1u);
    EXPECT_EQ(result.values[0], Value(bytes("escrow-1")));

    ASSERT_EQ(change("s3cret-1", "s3cret-2"), 0);
    result = run(ops::getPasscodeBlobWithReply);
    EXPECT_EQ(result.error, 0);
    EXPECT_TRUE(result.values.at(0).isNull()) << "a change without opaque data stores none";
}

TEST_F(PasscodeOperationsTest, EscrowMaterialWithoutAFileIsNoneAndNoError) {
    std::filesystem::remove(hostPath(kSystemBagFile));
    auto result = run(ops::getPasscodeBlobWithReply);
    EXPECT_EQ(result.error, 0);
    EXPECT_TRUE(result.values.at(0).isNull());
    EXPECT_TRUE(logged("Huh? can't load the bag. That makes no sense"));
}

TEST_F(PasscodeOperationsTest, EscrowChange) {
    struct Case {
        const char* name;
        ops::Data escrow;
        std::string oldSecret;
        std::string newSecret;
        int error;
    };
    const Case cases[] = {
        {"escrow record stands in for the old passcode", bytes("escrow"), "", "4321", 0},
        {"neither escrow nor old passcode", std::nullopt, "", "8765", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result =
            run(ops::changeSystemSecretWithEscrow, c.escrow, testing::secretOf(c.oldSecret),
                testing::secretOf(c.newSecret), std::nullopt, true);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(systemAccepts(c.newSecret), c.error == 0);
    }
}

TEST_F(PasscodeOperationsTest, ClassKeyGeneration) {
    ASSERT_EQ(change("", "s3cret"), 0);
    struct Case {
        const char* name;
        std::string secret;
        uint32_t option;
        DKReturn injected; // 0: none
        int error;
    };
    const Case cases[] = {
        {"option 0 saves the new bag", "s3cret", 0, 0, 0},
        {"option 1 also makes it the system bag", "s3cret", 1, 0, 0},
        {"wrong passcode", "wrong", 1, 0, -3},
        {"not ready", "s3cret", 1, kDKReturnNotReady, -13},
        {"unlisted code", "s3cret", 1, kDKReturnError, -1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.injected) {
            ASSERT_TRUE(
                platform::simkernel::failNextCall(kKeyStoreMethodChangeSecret, c.injected).ok());
        }
        EXPECT_EQ(run(ops::changeClassKeysGenerationWithSecret, testing::secretOf(c.secret),
                      int64_t(c.option))
                      .error,
                  c.error);
        EXPECT_TRUE(systemAccepts("s3cret"));
    }
    EXPECT_TRUE(logged("Starting transition to new system bag at handle"));
}

TEST_F(PasscodeOperationsTest, KeyRollingFollowsTheBootVariable) {
    auto result = run(ops::isKeyRollingInProgresswithreply);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.values.at(0), Value(0));

    ASSERT_EQ(setNVRam("enable-wheeld-dev1", "1"), 0);
    result = run(ops::isKeyRollingInProgresswithreply);
    EXPECT_EQ(result.error, EINVAL);
    EXPECT_EQ(result.values.at(0), Value(1));
}

TEST_F(PasscodeOperationsTest, CallerBagFollowsTheForegroundPersona) {
    struct Case {
        const char* name;
        int32_t foreground; // -1: no foreground session
        int persona;
        int32_t handle;
    };
    const Case cases[] = {
        {"no foreground session", -1, 501, 0},
        {"caller of the foreground user", 501, 501, kLVForegroundBagHandle},
        {"caller of another user", 501, 502, 0},
        {"caller without a persona", 501, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lv_reset_user_session_globals();
        if (c.foreground != -1)
            makeForeground(c.foreground);
        EXPECT_EQ(persona_bag_handle(c.persona), c.handle);
    }
}

TEST_F(PasscodeOperationsTest, LockStateInfoOnlyForTheForegroundUsersCaller) {
    makeForeground(501);
    struct Case {
        const char* name;
        int persona;
        int32_t uid;
    };
    const Case cases[] = {
        {"another user's caller, own uid", 502, 502},
        {"another user's caller, foreground uid", 502, 0},
        {"no persona", -1, 501},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result =
            testing::runOperation(ops::getLockSateInfoforUser, callerAs(c.persona), int64_t(c.uid));
        EXPECT_EQ(result.error, EINVAL);
        EXPECT_TRUE(result.values.at(0).isNull());
    }
}

TEST_F(PasscodeOperationsTest, UnlockNotesReachTheForegroundUsersLockModel) {
    // A uid of its own: the lock models are process-wide.
    constexpr int32_t kUser = 7501;
    makeForeground(kUser);
    auto attempts = [&] {
        auto result =
            testing::runOperation(ops::getLockSateInfoforUser, callerAs(kUser), int64_t(0));
        EXPECT_EQ(result.error, 0);
        const Value& info = result.values.at(0);
        EXPECT_TRUE(info.isDictionary());
        auto found = info.isDictionary() ? info.asDictionary().find("FailedPasscodeAttempts")
                                         : platform::Dictionary::const_iterator{};
        return info.isDictionary() && found != info.asDictionary().end() ? found->second.asInt()
                                                                         : -1;
    };
    const int64_t before = attempts();
    EXPECT_EQ(run(ops::passcodeUnlockStartWithReply).error, 0);
    EXPECT_EQ(run(ops::passcodeUnlockFailedWithReply).error, 0);
    EXPECT_EQ(attempts(), before + 1);
    EXPECT_EQ(run(ops::passcodeUnlockStartWithReply).error, 0);
    EXPECT_EQ(run(ops::passcodeUnlockSuccessWithReply).error, 0);
    EXPECT_EQ(attempts(), 0);
}

TEST_F(PasscodeOperationsTest, DeviceLockStateAsksForTheUsersBag) {
    // A bag with a passcode for user 501, locked: its state differs from the system bag's.
    int32_t bag = 0;
    ASSERT_EQ(jpk_create_bag("501-pass", 8, 0, &bag), 0u);
    ASSERT_EQ(jpk_set_system(bag, 501), 0u);
    struct Case {
        const char* name;
        int32_t uid;
        bool extended;
        int error;
        int64_t state;
    };
    const Case cases[] = {
        {"caller's bag", -1, false, 0, 0},
        {"caller's bag, extended", -1, true, 0, 0},
        {"user 501 by handle -501", 501, false, 0, 1},
        {"user without a bag", 502, false, EINVAL, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = run(ops::getDeviceLockState, int64_t(c.uid), c.extended);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.values.at(0), Value(c.state));
    }
    EXPECT_TRUE(logged("jpk_get_device_state/jpk_get_extended_device_state failed with"));
}

// Without a kernel the boot variables cannot be read.
TEST(KeyRollingWithoutKernelTest, AnswersTwoWithError) {
    testsupport::TempDir dir("keyroll");
    ASSERT_TRUE(platform::createFreshDeviceRoot(dir.path() + "/root").ok());
    platform::setDeviceRoot(dir.path() + "/root");
    auto result = run(ops::isKeyRollingInProgresswithreply);
    EXPECT_EQ(result.error, EINVAL);
    EXPECT_EQ(result.values.at(0), Value(2));
}

} // namespace
} // namespace lockvaultd
