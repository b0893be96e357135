// crated's lock-state queue through the running daemon, with the key store of simkernel.
//
// Nothing crated runs yet goes through the lock-state queue, and its "LockState=%d" line is a
// debug line its log level keeps off the disk. What shows from outside is the daemon itself:
// a resume the queue was not suspended for is fatal, so a daemon that resumes when it should
// not dies and svcmgr starts another (a new pid); and each lock-status notification makes it
// ask the key store, which a failing call armed in simkernel shows.
#include "containers/launch/QRVServiceDefinition.h"
#include "platform/foundation/PropertyList.h"
#include "platform/keybagclient/KeybagClient.h"
#include "platform/notify/Notify.h"
#include "platform/simkernel/KernelClient.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/containers/UnlockedSystemBag.h"
#include "tests/containers/front/CratedProcessFixture.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace cratedtest {
namespace {

using platform::Dictionary;
using platform::Value;

constexpr const char* kLabel = crated::kQRVServiceLabel;
constexpr const char* kLockStatus = platform::keybagclient::kLockvaultLockStatusNotifyToken;

class CratedLockStateProcessTest : public cratedtest::CratedProcessFixture {
protected:
    CratedLockStateProcessTest() : CratedProcessFixture({.withKernel = true}) {}

    void SetUp() override {
        CratedProcessFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(platform::simkernel::isRunning());
        ASSERT_EQ(loadUnlockedSystemBag(), kDKReturnSuccess);
        ASSERT_EQ(QLVGetDeviceLockState(nullptr),
                  platform::keybagclient::kQLVDeviceLockStateUnlocked);
    }

    // Starts crated on demand (or reaches the one running) with a command-0 request, and
    // waits until it listens for lock-status notifications (start-up step 10).
    // 0 when it does not answer.
    pid_t startCrated() {
        if (askCommandZero() != 1u)
            return 0;
        EXPECT_TRUE(testsupport::waitUntil([] {
            auto names = platform::notify::registeredNames();
            return std::find(names.begin(), names.end(), kLockStatus) != names.end();
        }));
        return device.servicePid(kLabel);
    }

    // "ReplyError" of a command-0 request by the allowed caller; 0 when none came.
    uint64_t askCommandZero() {
        return replyError(ask(kAllowed, {{"Command", Value(uint64_t(0))},
                                         {"ContainerClass", Value(uint64_t(2))},
                                         {"UserID", Value(uint64_t(1))},
                                         {"CreateIfNecessary", true}}));
    }

    // Returns once crated has handled every lock-status notification posted before: the
    // key store's next lock-state answer is armed to fail, one more notification goes out,
    // and the daemon's query (the only one made) takes the failure. That reading is neither
    // 0 nor 1, so it must change nothing either.
    bool cratedCaughtUp() {
        if (!platform::simkernel::failNextCall(kKeyStoreMethodGetLockState, kDKReturnNotReady).ok())
            return false;
        if (notify_post(kLockStatus) != NOTIFY_STATUS_OK)
            return false;
        return testsupport::waitUntil([this] { return !lockStateFailureArmed(); });
    }

    // Whether the failure armed above still waits in the kernel's volatile state.
    bool lockStateFailureArmed() const {
        auto state = platform::readPropertyListFile(device.hostPath("/.sim/volatile/state.plist"));
        if (!state || !state->isDictionary())
            return true;
        const Value* armed = state->find("failNext");
        return armed && armed->isDictionary() && !armed->asDictionary().empty();
    }

    void expectSameCrated(pid_t pid) {
        EXPECT_EQ(device.servicePid(kLabel), pid) << "crated ended; its log:\n"
                                                  << device.serviceLog(kLabel);
        EXPECT_EQ(device.serviceLog(kLabel).find("over-resume"), std::string::npos);
        EXPECT_EQ(askCommandZero(), 1u);
    }
};

enum class Step { Lock, Unlock, Repost };

// Each step through simkernel or the hub, then what the daemon must have survived. A
// suspension without its resume is not visible from here; a resume without its suspension
// ends the daemon.
TEST_F(CratedLockStateProcessTest, SuspendsAndResumesInPairs) {
    const pid_t pid = startCrated();
    ASSERT_GT(pid, 0);
    struct Case {
        const char* name;
        Step step;
    } cases[] = {
        {"unlocked again: the first reading resumed nothing, neither does this", Step::Repost},
        {"locked: suspended", Step::Lock},
        {"locked twice: no second suspension", Step::Repost},
        {"unlocked: resumed once", Step::Unlock},
        {"unlocked again: no second resume", Step::Repost},
        {"locked once more", Step::Lock},
        {"and unlocked", Step::Unlock},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        switch (c.step) {
        case Step::Lock:
            ASSERT_TRUE(platform::simkernel::setDeviceLocked(true).ok());
            break;
        case Step::Unlock:
            ASSERT_TRUE(platform::simkernel::setDeviceLocked(false).ok());
            break;
        case Step::Repost:
            ASSERT_EQ(notify_post(kLockStatus), NOTIFY_STATUS_OK);
            break;
        }
        ASSERT_TRUE(cratedCaughtUp()) << "crated did not ask the key store";
        expectSameCrated(pid);
    }
}

// Start-up reads the state once: locked, the queue starts suspended, and requests (which run
// on the listener queue) are still answered; the unlock then resumes it, once.
TEST_F(CratedLockStateProcessTest, StartsSuspendedWhenLocked) {
    ASSERT_TRUE(platform::simkernel::setDeviceLocked(true).ok());
    const pid_t pid = startCrated();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(platform::simkernel::setDeviceLocked(false).ok());
    ASSERT_TRUE(cratedCaughtUp());
    expectSameCrated(pid);
    ASSERT_EQ(notify_post(kLockStatus), NOTIFY_STATUS_OK);
    ASSERT_TRUE(cratedCaughtUp());
    expectSameCrated(pid);
}

// A reboot brings the kernel back without a system bag: crated reads neither state at
// start-up and still comes up; loading the bag and locking then works as on a first boot.
TEST_F(CratedLockStateProcessTest, RebootRestartsTheKernel) {
    ASSERT_GT(startCrated(), 0);
    auto rebooted = device.reboot();
    ASSERT_TRUE(rebooted.ok()) << rebooted.error().description();
    ASSERT_TRUE(platform::simkernel::isRunning());
    EXPECT_EQ(QLVGetDeviceLockState(nullptr), platform::keybagclient::kQLVDeviceLockStateUnknown);
    const pid_t pid = startCrated();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(loadUnlockedSystemBag(), kDKReturnSuccess);
    ASSERT_TRUE(platform::simkernel::setDeviceLocked(true).ok());
    ASSERT_TRUE(cratedCaughtUp());
    ASSERT_TRUE(platform::simkernel::setDeviceLocked(false).ok());
    ASSERT_TRUE(cratedCaughtUp());
    expectSameCrated(pid);
}

} // namespace
} // namespace cratedtest
