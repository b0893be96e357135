#include "platform/fs/ProtectionClass.h"
#include "platform/notify/Notify.h"
#include "platform/simkernel/KernelFacilities.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/platform/simkernel/SimKernelTestSupport.h"

#include <cerrno>
#include <fcntl.h>
#include <utility>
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

// Every class change asks the kernel: while the device is locked, one whose current or new
// class is A or B is refused.
TEST_F(HooksTest, ProtectionClassRuleFollowsTheLockState) {
    UserClient client;
    client.installSystemBag("1234");
    client.unlock(0, "1234");
    namespace pfs = platform::fs;
    std::string file = root() + "/private/var/protected";
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    auto classOf = [&] {
        int32_t value = -7;
        EXPECT_EQ(pfs::getProtectionClass(fd, &value), 0);
        return value;
    };
    EXPECT_EQ(classOf(), pfs::kProtectionClassNone);

    struct Case {
        int32_t from;
        int32_t to;
        bool refused;
    } cases[] = {{pfs::kProtectionClassB, pfs::kProtectionClassC, true},
                 {pfs::kProtectionClassC, pfs::kProtectionClassD, false},
                 {pfs::kProtectionClassD, pfs::kProtectionClassA, true},
                 {pfs::kProtectionClassA, pfs::kProtectionClassD, true},
                 {pfs::kProtectionClassD, pfs::kProtectionClassNone, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        ASSERT_TRUE(sk::setDeviceLocked(false).ok());
        ASSERT_EQ(pfs::setProtectionClass(fd, c.from), 0);
        ASSERT_TRUE(sk::setDeviceLocked(true).ok());
        EXPECT_TRUE(sk::deviceIsLocked());
        errno = 0;
        EXPECT_EQ(pfs::setProtectionClass(fd, c.to), c.refused ? -1 : 0);
        EXPECT_EQ(errno, c.refused ? EPERM : 0);
        EXPECT_EQ(classOf(), c.refused ? c.from : c.to);
    }

    ASSERT_TRUE(sk::setDeviceLocked(false).ok());
    EXPECT_EQ(pfs::setProtectionClass(fd, 5), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(pfs::setProtectionClass(-1, pfs::kProtectionClassD), -1);
    EXPECT_EQ(errno, EBADF);

    // A root whose harness runs no kernel enforces no rule, but still only known classes.
    stopKernel();
    EXPECT_EQ(pfs::setProtectionClass(fd, pfs::kProtectionClassA), 0);
    EXPECT_EQ(classOf(), pfs::kProtectionClassA);
    EXPECT_EQ(pfs::setProtectionClass(fd, 5), -1);
    EXPECT_EQ(errno, EINVAL);
    ::close(fd);
}

// An armed fault fails the named call the armed number of times, only in the process it was
// armed for; a platform call asks the kernel only while some fault is armed.
TEST_F(HooksTest, ArmedFaultsAreTakenByTheirCallsOnly) {
    const std::string marker = root() + "/.sim/volatile/faults-armed";
    auto armed = [] {
        auto state = sk::dumpState();
        return state.ok() ? state->at("faults").asDictionary().size() : size_t(99);
    };
    EXPECT_EQ(sk::takeFault("test.call"), 0);
    EXPECT_NE(::access(marker.c_str(), F_OK), 0);

    ASSERT_TRUE(sk::armFault("test.call", EIO, 2).ok());
    EXPECT_EQ(::access(marker.c_str(), F_OK), 0);
    EXPECT_EQ(sk::takeFault("test.other"), 0);
    EXPECT_EQ(sk::takeFault("test.call"), EIO);
    EXPECT_EQ(sk::takeFault("test.call"), EIO);
    EXPECT_EQ(sk::takeFault("test.call"), 0);
    EXPECT_EQ(armed(), 0u);
    EXPECT_NE(::access(marker.c_str(), F_OK), 0);

    ASSERT_TRUE(sk::armFault("test.call", EPERM, 1, ::getpid() + 1).ok());
    EXPECT_EQ(sk::takeFault("test.call"), 0) << "armed for another process";
    EXPECT_EQ(armed(), 1u);
    restartKernel();
    EXPECT_EQ(armed(), 1u) << "volatile state a restarted kernel keeps";
    ASSERT_TRUE(sk::armFault("test.call", EPERM, 0).ok());
    EXPECT_EQ(armed(), 0u);

    for (const auto& [errnum, count] : {std::pair{0, 1}, std::pair{EIO, -1}})
        EXPECT_FALSE(sk::armFault("test.call", errnum, count).ok()) << errnum << " " << count;
    EXPECT_FALSE(sk::armFault("", EIO).ok());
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
