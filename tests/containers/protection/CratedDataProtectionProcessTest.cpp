// Command 21 through the running crated, with simkernel's key store and protection rules.
#include "containers/launch/QRVServiceDefinition.h"
#include "platform/foundation/PropertyList.h"
#include "platform/keybagclient/KeybagClient.h"
#include "platform/notify/Notify.h"
#include "platform/simkernel/KernelClient.h"
#include "platform/sandbox/SandboxUserState.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/termination/TerminationAssertion.h"
#include "tests/containers/UnlockedSystemBag.h"
#include "tests/containers/front/CratedProcessFixture.h"
#include "tests/support/WaitUntil.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sys/xattr.h>

namespace cratedtest {
namespace {

namespace fs = std::filesystem;
using platform::Dictionary;
using platform::Value;

constexpr const char* kIdentifier = "com.velbin.test.protected";
constexpr const char* kPendingUpdates = "/private/var/root/Library/Hullkeeper/PendingUpdates";
constexpr const char* kLockStatus = platform::keybagclient::kLockvaultLockStatusNotifyToken;

int32_t classOf(const std::string& path) {
    char text[16] = {};
    const ssize_t n = ::lgetxattr(path.c_str(), "user.velbin.protclass", text, sizeof text);
    return n > 0 ? std::stoi(std::string(text, size_t(n))) : 0;
}

void setClass(const std::string& path, int32_t protectionClass) {
    const std::string text = std::to_string(protectionClass);
    ASSERT_EQ(::lsetxattr(path.c_str(), "user.velbin.protclass", text.data(), text.size(), 0), 0);
}

class CratedDataProtectionProcessTest : public CratedProcessFixture {
protected:
    CratedDataProtectionProcessTest() : CratedProcessFixture({.withKernel = true}) {}

    void SetUp() override {
        CratedProcessFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(loadUnlockedSystemBag(), kDKReturnSuccess);
        ASSERT_EQ(QLVGetDeviceLockState(nullptr),
                  platform::keybagclient::kQLVDeviceLockStateUnlocked);
    }

    // The reply to the allowed caller, or {"error": what the client printed}.
    Dictionary ask(const Dictionary& request) {
        return CratedProcessFixture::ask(kAllowed, request);
    }
    static Dictionary setDataProtection(int64_t protectionClass, bool retryIfLocked = false,
                                        const std::string& identifier = kIdentifier) {
        return {{"Command", Value(uint64_t(21))},
                {"ContainerClass", Value(uint64_t(2))},
                {"UserID", Value(uint64_t(1))},
                {"Identifier", Value(identifier)},
                {"DataProtectionClass", Value(protectionClass)},
                {"IsThirdParty", false},
                {"RetryIfLocked", retryIfLocked}};
    }

    // The container's path; crated runs from here on.
    std::string createContainer(const std::string& identifier = kIdentifier) {
        auto made = ask({{"Command", Value(uint64_t(0))},
                         {"ContainerClass", Value(uint64_t(2))},
                         {"UserID", Value(uint64_t(1))},
                         {"Identifier", Value(identifier)},
                         {"CreateIfNecessary", true}});
        EXPECT_EQ(replyError(made), 1u) << Value(made).description();
        auto path = made.find("ReplyPath");
        return path != made.end() && path->second.isString() ? path->second.asString() : "";
    }
    std::string file(const std::string& container, const std::string& relative,
                     int32_t protectionClass) {
        const std::string path = container + "/" + relative;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "x";
        setClass(path, protectionClass);
        return path;
    }
    static std::optional<int64_t> recordedClass(const std::string& container) {
        auto metadata =
            platform::readPropertyListFile(container + "/.com.velbin.hull_keeper.metadata.plist");
        if (!metadata || !metadata->isDictionary())
            return std::nullopt;
        const Value* info = metadata->find("QRVMetadataInfo");
        const Value* recorded =
            info ? info->find("com.velbin.Berthkit.ContentProtectionClass") : nullptr;
        return recorded && recorded->isInteger() ? std::optional(recorded->asInt()) : std::nullopt;
    }
    std::vector<std::string> pendingFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(device.hostPath(kPendingUpdates), ec))
            names.push_back(entry.path().filename());
        return names;
    }

    // Returns once crated has handled the lock-status notifications posted so far: its next
    // lock-state query is armed to fail and one more notification goes out.
    bool cratedCaughtUp() {
        if (!platform::simkernel::failNextCall(kKeyStoreMethodGetLockState, kDKReturnNotReady).ok())
            return false;
        if (notify_post(kLockStatus) != NOTIFY_STATUS_OK)
            return false;
        return testsupport::waitUntil([this] {
            auto state =
                platform::readPropertyListFile(device.hostPath("/.sim/volatile/state.plist"));
            const Value* armed = state ? state->find("failNext") : nullptr;
            return state && (!armed || !armed->isDictionary() || armed->asDictionary().empty());
        });
    }

    // The request found the device locked and waits for the unlock; a pending file alone
    // does not say so, as it is written before the walk.
    bool waitUntilDeferred() const {
        return testsupport::waitUntil([this] {
            return cratedLog().find("Retrying container protection update to 1 on next unlock") !=
                   std::string::npos;
        });
    }
};

// The class goes on the files under Documents as the recorded class decides, and is recorded.
TEST_F(CratedDataProtectionProcessTest, SetsClassesAndRecordsTheClass) {
    const std::string container = createContainer();
    ASSERT_FALSE(container.empty());
    const std::string high = file(container, "Documents/high.txt", 4);
    const std::string low = file(container, "Documents/low.txt", 1);
    struct Case {
        const char* name;
        int64_t requested;
        int32_t high;
        int32_t low;
    } cases[] = {
        {"none recorded, class 4: directories only", 4, 4, 1},
        {"recorded 4, class 3: files in higher classes follow", 3, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = ask(setDataProtection(c.requested));
        EXPECT_EQ(replyError(reply), 1u) << Value(reply).description();
        EXPECT_EQ(classOf(high), c.high);
        EXPECT_EQ(classOf(low), c.low);
        EXPECT_EQ(classOf(container + "/Documents"), c.requested);
        EXPECT_EQ(recordedClass(container), c.requested);
        EXPECT_TRUE(pendingFiles().empty());
    }
}

// Protection changes and info writes on one container at once: each answers, none is lost,
// the daemon stays up.
TEST_F(CratedDataProtectionProcessTest, ConcurrentProtectionChangesAndInfoWrites) {
    const std::string container = createContainer();
    ASSERT_FALSE(container.empty());
    auto made = ask({{"Command", Value(uint64_t(0))},
                     {"ContainerClass", Value(uint64_t(2))},
                     {"UserID", Value(uint64_t(1))},
                     {"Identifier", Value(kIdentifier)}});
    const Value uuid = made["ReplyUUID"];
    file(container, "Documents/a.txt", 4);
    const pid_t pid = device.servicePid("com.velbin.crated");
    std::vector<Dictionary> burst;
    for (int i = 0; i < 8; ++i) {
        burst.push_back(setDataProtection(i % 2 ? 3 : 4));
        burst.push_back({{"Command", Value(uint64_t(5))},
                         {"ContainerClass", Value(uint64_t(2))},
                         {"UserID", Value(uint64_t(1))},
                         {"Identifier", Value(kIdentifier)},
                         {"UUID", uuid},
                         {"Key", Value("Round" + std::to_string(i))},
                         {"Value", Value(int64_t(i))}});
    }
    const auto replies = askAtOnce(device, "crated_client_allowed", burst, requests_);
    for (size_t i = 0; i < replies.size(); i += 2) {
        // A change that a later one overtook answers that it was superseded.
        const uint64_t change = replyError(replies[i]);
        EXPECT_TRUE(change == 1u || change == 69u) << i << ": " << Value(replies[i]).description();
        EXPECT_EQ(replyError(replies[i + 1]), 1u) << Value(replies[i + 1]).description();
    }
    EXPECT_EQ(device.servicePid("com.velbin.crated"), pid) << "no crash";
    auto metadata =
        platform::readPropertyListFile(container + "/.com.velbin.hull_keeper.metadata.plist");
    ASSERT_TRUE(metadata && metadata->isDictionary());
    const Value* info = metadata->find("QRVMetadataInfo");
    ASSERT_TRUE(info);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(info->find("Round" + std::to_string(i))) << "no write lost: " << i;
    EXPECT_TRUE(recordedClass(container));
}

TEST_F(CratedDataProtectionProcessTest, IdentifierThatIsNoFileNameIsRefused) {
    ASSERT_FALSE(createContainer().empty());
    auto reply = ask(setDataProtection(3, false, "com.velbin/../../escape"));
    EXPECT_EQ(replyError(reply), 11u) << Value(reply).description();
    EXPECT_TRUE(pendingFiles().empty());
}

// Locked: no answer and the request waits in its file; the unlock brings both, with the app
// kept ended in between.
TEST_F(CratedDataProtectionProcessTest, LockedChangeAnswersAfterUnlock) {
    const std::string container = createContainer();
    ASSERT_FALSE(container.empty());
    const std::string inDocuments = file(container, "Documents/a.txt", 3);
    ASSERT_EQ(replyError(ask(setDataProtection(3))), 1u) << "recorded 3: class 1 then sets files";

    ASSERT_TRUE(platform::simkernel::setDeviceLocked(true).ok());
    ASSERT_EQ(QLVGetDeviceLockState(nullptr), platform::keybagclient::kQLVDeviceLockStateLocked);
    ASSERT_TRUE(cratedCaughtUp());
    auto pending = std::async(std::launch::async, [&] { return ask(setDataProtection(1, true)); });
    ASSERT_TRUE(waitUntilDeferred()) << cratedLog();
    ASSERT_EQ(pendingFiles().size(), 1u);
    EXPECT_TRUE(pendingFiles()[0].starts_with(std::string(kIdentifier) + "-2-"));
    EXPECT_TRUE(pendingFiles()[0].ends_with(".plist"));
    // The only thing that ends the wait is the unlock.
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    EXPECT_EQ(classOf(inDocuments), 3);

    ASSERT_TRUE(platform::simkernel::setDeviceLocked(false).ok());
    const Dictionary reply = pending.get();
    EXPECT_EQ(replyError(reply), 1u) << Value(reply).description();
    EXPECT_TRUE(pendingFiles().empty());
    EXPECT_EQ(classOf(inDocuments), 1);
    EXPECT_EQ(recordedClass(container), 1);
    std::vector<std::string> events;
    for (const auto& event : platform::termination::recordedTerminationEvents())
        events.push_back(event.event + " " + event.bundleId + " " + event.reason);
    EXPECT_EQ(events, (std::vector<std::string>{
                          "acquired " + std::string(kIdentifier) + " installation",
                          "invalidated " + std::string(kIdentifier) + " installation"}))
        << cratedLog();
}

// A change the last run left in its file (it ended while waiting for the unlock) is carried
// out by the next run before it answers anyone.
TEST_F(CratedDataProtectionProcessTest, RestartResumesLeftoverChange) {
    const std::string container = createContainer();
    ASSERT_FALSE(container.empty());
    const std::string inDocuments = file(container, "Documents/a.txt", 4);
    ASSERT_TRUE(platform::simkernel::setDeviceLocked(true).ok());
    ASSERT_EQ(QLVGetDeviceLockState(nullptr), platform::keybagclient::kQLVDeviceLockStateLocked);
    ASSERT_TRUE(cratedCaughtUp());
    auto interrupted =
        std::async(std::launch::async, [&] { return ask(setDataProtection(1, true)); });
    ASSERT_TRUE(waitUntilDeferred()) << cratedLog();

    const pid_t first = device.servicePid(crated::kQRVServiceLabel);
    ASSERT_GT(first, 0);
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    EXPECT_EQ(replyError(interrupted.get()), 0u) << "the caller lost its daemon, not an answer";
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return device.servicePid(crated::kQRVServiceLabel) != first; }));
    ASSERT_TRUE(platform::simkernel::setDeviceLocked(false).ok());
    ASSERT_EQ(pendingFiles().size(), 1u);
    EXPECT_EQ(classOf(inDocuments), 4);

    ASSERT_FALSE(createContainer().empty());
    EXPECT_NE(device.servicePid(crated::kQRVServiceLabel), first);
    EXPECT_EQ(classOf(inDocuments), 1);
    EXPECT_EQ(recordedClass(container), 1);
    EXPECT_TRUE(pendingFiles().empty());
}

// The sandbox state is the kernel's: crated maps its containers there and this process reads
// them back. A fault armed in the kernel for crated's pid fails crated's next mapping (the
// container is made all the same) and no call of another process.
TEST_F(CratedDataProtectionProcessTest, ASandboxFaultArmedForCratedFailsItsNextMappingOnly) {
    namespace sb = platform::sandbox;
    constexpr uint32_t kMobile = 501;
    constexpr uint64_t kDataItems = 1;
    ASSERT_FALSE(createContainer().empty());
    EXPECT_TRUE(sb::userStateMapping(kMobile, kDataItems, kIdentifier).has_value());

    const pid_t crated = device.servicePid("com.velbin.crated");
    ASSERT_GT(crated, 0);
    ASSERT_TRUE(platform::simkernel::armFault(sb::kUserStateFault, EIO, 1, crated).ok());
    EXPECT_EQ(sb::sandbox_set_user_state_item(777, kDataItems, {"com.velbin.test.own", "/own"}), 0)
        << "armed for crated only";
    EXPECT_FALSE(createContainer("com.velbin.test.unmapped").empty());
    EXPECT_EQ(sb::userStateMapping(kMobile, kDataItems, "com.velbin.test.unmapped"), std::nullopt);
    auto state = platform::simkernel::dumpState();
    ASSERT_TRUE(state.ok());
    EXPECT_TRUE(state->at("faults").asDictionary().empty()) << "taken by crated";

    EXPECT_FALSE(createContainer("com.velbin.test.mapped").empty());
    EXPECT_TRUE(sb::userStateMapping(kMobile, kDataItems, "com.velbin.test.mapped").has_value());
    EXPECT_EQ(sb::userStateMapping(777, kDataItems, "com.velbin.test.own"), "/own");
}

} // namespace
} // namespace cratedtest
