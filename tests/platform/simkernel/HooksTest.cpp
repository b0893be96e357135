#include "platform/fs/ProtectionClass.h"
#include "platform/notify/Notify.h"
#include "platform/simkernel/KernelFacilities.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/platform/simkernel/SimKernelTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace sk = platform::simkernel;
using simkerneltest::SimKernelTest;
using simkerneltest::UserClient;

namespace {

class HooksTest : public SimKernelTest {};

TEST_F(HooksTest, FailNextCallFailsExactlyOnce) {
    UserClient client;
    client.installSystemBag();
    ASSERT_TRUE(sk::failNextCall(kKeyStoreMethodGetBagHandle, kDKReturnNotReady).ok());
    EXPECT_EQ(client.call(kKeyStoreMethodGetBagHandle, {}).code, 0xE00002D8u); // kDKReturnNotReady
    EXPECT_EQ(client.call(kKeyStoreMethodGetBagHandle, {}).code, 0u);

    // The failure is for the named class and method only.
    ASSERT_TRUE(
        sk::failNextCall(kEffaceableMethodLoad, kDKReturnNotReady, kEffaceableStorageClassName)
            .ok());
    EXPECT_EQ(client.setSystem(0), 0u); // the key store's method 5
    UserClient lockers(kEffaceableStorageClassName);
    EXPECT_EQ(lockers.call(kEffaceableMethodLoad, {0x42414731}, {}, 1, 52).code,
              0xE00002D8u); // kDKReturnNotReady
    EXPECT_EQ(lockers.call(kEffaceableMethodLoad, {0x42414731}, {}, 1, 52).code,
              0xE00002F0u); // kDKReturnNotFound
}

// Lock-state changes are posted; first_unlock only at the first unlock since boot.
class LockNotificationTest : public SimKernelTest {
protected:
    void SetUp() override {
        SimKernelTest::SetUp();
        ASSERT_EQ(notify_register_check(sk::kLockStatusNotification, &lockStatus_),
                  NOTIFY_STATUS_OK);
        ASSERT_EQ(notify_register_check(sk::kFirstUnlockNotification, &firstUnlock_),
                  NOTIFY_STATUS_OK);
    }
    void TearDown() override {
        notify_cancel(lockStatus_);
        notify_cancel(firstUnlock_);
        SimKernelTest::TearDown();
    }
    // Which of the two were posted since the last look.
    std::pair<bool, bool> posted() {
        int status = 0, first = 0;
        notify_check(lockStatus_, &status);
        notify_check(firstUnlock_, &first);
        return {status != 0, first != 0};
    }

    int lockStatus_ = -1;
    int firstUnlock_ = -1;
};

TEST_F(LockNotificationTest, PostsFollowTheLockState) {
    UserClient client;
    posted();
    client.installSystemBag("1234");
    EXPECT_EQ(posted(), std::make_pair(true, false)) << "a locked system bag";

    struct Step {
        const char* name;
        std::function<void()> act;
        bool lockStatus, firstUnlock;
    };
    const Step steps[] = {
        {"wrong passcode", [&] { client.unlock(0, "0000"); }, false, false},
        {"first unlock", [&] { client.unlock(0, "1234"); }, true, true},
        {"lock", [&] { ASSERT_TRUE(sk::setDeviceLocked(true).ok()); }, true, false},
        {"lock again", [&] { ASSERT_TRUE(sk::setDeviceLocked(true).ok()); }, false, false},
        {"second unlock", [&] { ASSERT_TRUE(sk::setDeviceLocked(false).ok()); }, true, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(posted(), std::make_pair(step.lockStatus, step.firstUnlock));
    }
    bootDevice();
    client.installSystemBag();
    EXPECT_EQ(posted(), std::make_pair(true, true))
        << "a bag without passcode unlocks the new boot";
}

TEST_F(HooksTest, ProtectionClassRuleFollowsTheLockState) {
    UserClient client;
    client.installSystemBag("1234");
    client.unlock(0, "1234");
    const platform::fs::ProtectionClassRules& rules = sk::kernelProtectionClassRules();
    std::string file = root() + "/private/var/protected";
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);

    EXPECT_EQ(rules.setProtectionClass(fd, platform::fs::kProtectionClassA), 0);
    ASSERT_TRUE(sk::setDeviceLocked(true).ok());
    EXPECT_TRUE(sk::deviceIsLocked());
    EXPECT_EQ(rules.setProtectionClass(fd, platform::fs::kProtectionClassC), -1);
    EXPECT_EQ(errno, EPERM);
    ASSERT_TRUE(sk::setDeviceLocked(false).ok());
    EXPECT_EQ(rules.setProtectionClass(fd, platform::fs::kProtectionClassC), 0);
    ::close(fd);
}

TEST_F(HooksTest, DumpShowsNoSecrets) {
    UserClient client;
    client.installSystemBag("1234");
    auto state = sk::dumpState();
    ASSERT_TRUE(state.ok());
    const auto* system = state->at("keyStore").find("system");
    ASSERT_NE(system, nullptr);
    EXPECT_TRUE(system->find("hasPasscode")->asBool());
    for (const char* secret : {"classKey", "verifier", "salt", "cookie"})
        EXPECT_EQ(system->find(secret), nullptr) << secret;
}

} // namespace
