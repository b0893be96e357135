// The user sessions of a multi-user watch through the running daemon: the login window, a
// new user, a switch that ends in a userspace reboot, the boot into that user, removal.
#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/lifecycle/LVSessionLifecycle.h"
#include "keybag/lifecycle/LVUserSwitchNow.h"
#include "keybag/sessions/LVUserLookupService.h"
#include "keybag/sessions/LVUserSessionTable.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/PropertyList.h"
#include "platform/sandbox/SandboxUserStateBuffer.h"
#include "platform/simkernel/KernelFacilities.h"
#include "platform/svcmgr/ControlClient.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "tests/keybag/support/KeybagServiceClient.h"
#include "tests/keybag/support/LockvaultdProcessFixture.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/WaitUntil.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/xattr.h>

namespace lockvaultd {
namespace {

using platform::Dictionary;
using platform::Value;
using testing::KeybagCaller;
using testing::KeybagReply;

class SessionsScenario : public testing::LockvaultdProcessFixture {
protected:
    // Multi-user device information, 12,000 MB of data, the service manager for the
    // reboot request, then the early-boot pass and the daemon.
    void SetUp() override {
        answerMultiUser();
        startServiceManager();
        if (HasFatalFailure())
            return;
        serve();
    }

    void startServiceManager() {
        auto started = device_.device().startServiceManager();
        ASSERT_TRUE(started.ok()) << started.error().description();
    }

    KeybagReply call(const std::string& operation, const std::vector<std::string>& args = {}) {
        return testing::callKeybagService(device_.root(), KeybagCaller::Sessions, operation, args);
    }
    static int32_t uidOf(const KeybagReply& reply) {
        if (reply.values.empty() || !reply.values[0].isDictionary())
            return -1;
        return dict_get_int(reply.values[0].asDictionary(), kQLVUserSessionIDKey);
    }
    KeybagReply newUser() {
        return call("22", {"--dict-xml", xml({}), "--secret", "1234"});
    }
    KeybagReply remove(int32_t uid) {
        return call("26", {"--dict-xml", xml({{kQLVUserSessionIDKey, int64_t(uid)}})});
    }

    Dictionary sessionFile() const {
        auto v = platform::readPropertyListFile(device_.hostPath(kLVUserSessionFile));
        return v.ok() && v->isDictionary() ? v->asDictionary() : Dictionary{};
    }
    platform::Array sessionFileList(const char* key) const {
        Dictionary file = sessionFile();
        const platform::Data* blob = dict_get_data(file, key);
        if (!blob)
            return {};
        auto v = platform::readPropertyList(*blob);
        return v.ok() && v->isArray() ? v->asArray() : platform::Array{};
    }
    Dictionary savedRecord(int32_t uid) const {
        for (const auto& r : sessionFileList(kLVSessionFileBlobKey))
            if (r.isDictionary() && dict_get_int(r.asDictionary(), kQLVUserSessionIDKey) == uid)
                return r.asDictionary();
        return {};
    }
    Dictionary lookup(Dictionary request) {
        auto client = platform::tube::Connection::create(kLVUserLookupServiceName);
        client->setEventHandler([](const platform::tube::Event&) {});
        client->resume();
        platform::tube::Event event = client->sendWithReplySync(std::move(request));
        client->cancel();
        return event.isMessage() ? event.message().body() : Dictionary{};
    }
    std::string homeRedirect() const {
        char buffer[1024];
        ssize_t n = ::lgetxattr(device_.hostPath("/private/var/").c_str(), kLVHomeRedirectAttribute,
                                buffer, sizeof(buffer));
        return n > 0 ? std::string(buffer, size_t(n)) : std::string();
    }
};

TEST_F(SessionsScenario, LoginWindowNewUserSwitchBootAndRemoval) {
    // The login window, sized for ten users of 700 MB.
    KeybagReply login = call("37", {"--int", "-1"});
    ASSERT_EQ(login.error, 0) << login.output << device_.logs();
    EXPECT_EQ(uidOf(login), kLVLoginWindowUID);
    EXPECT_EQ(dict_get_int(sessionFile(), kLVSessionFileMaxUserKey), 10);
    EXPECT_EQ(dict_get_int64(sessionFile(), kLVSessionFileMaxUserSizeKey), 700);
    EXPECT_EQ(dict_get_int(savedRecord(kLVLoginWindowUID), kQLVUserSessionIDKey), kLVLoginWindowUID);
    Dictionary passwd = lookup({{"reqtype", "uid"}, {"query", int64_t(kLVLoginWindowUID)}});
    EXPECT_EQ(dict_get_int(passwd, "pw_uid"), kLVLoginWindowUID) << Value(passwd).description();

    // A user with a passcode.
    KeybagReply user = newUser();
    ASSERT_EQ(user.error, 0) << user.output << device_.logs();
    EXPECT_EQ(uidOf(user), 503);

    // The switch: nextsession.kb, off the bus, the userspace reboot asked for.
    KeybagReply switched =
        call("30", {"--dict-xml", xml({{kQLVUserSessionIDKey, int64_t(503)}}), "--null"});
    ASSERT_EQ(switched.error, 0) << switched.output << device_.logs();
    EXPECT_TRUE(std::filesystem::exists(device_.hostPath(kLVNextSessionFile)));
    // The service manager took the userspace reboot: it ends what it runs and leaves; the
    // harness boots the root (ending the daemon this test started by hand first).
    device_.stopDaemon();
    auto rebooted = device_.device().bootAfterUserspaceReboot();
    ASSERT_TRUE(rebooted.ok()) << rebooted.error().description() << device_.logs();
    EXPECT_NE(device_.device().serviceManagerLog().find("userspace reboot 0x20000000 requested"),
              std::string::npos);

    // The reboot comes up as 503.
    ASSERT_EQ(device_.runLockvaultd().exitCode, 0) << device_.logs();
    EXPECT_TRUE(dict_get_bool(savedRecord(503), kQLVUserSessionForegroundKey));
    EXPECT_FALSE(dict_get_bool(savedRecord(kLVLoginWindowUID), kQLVUserSessionForegroundKey));
    auto lru = sessionFileList(kLVSessionFileLRUBlobKey);
    ASSERT_FALSE(lru.empty());
    EXPECT_EQ(lru.back(), Value(int64_t(503)));
    const Dictionary booted = savedRecord(503);
    const std::string* home = dict_get_string(booted, kQLVUserSessionHomeDirKey);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(homeRedirect(), *home);
    Dictionary sandbox = platform::sandbox::userHomeState(503);
    EXPECT_EQ(sandbox["Items"],
              Value(platform::Array{Value(int64_t(17)), Value(int64_t(18)), Value(int64_t(19)),
                                    Value(int64_t(20))}));
    EXPECT_EQ(sandbox["HomeDir"], Value(*home));

    // A second user in the background can go; the login window and the user in front cannot.
    ASSERT_TRUE(device_.startDaemon()) << device_.logs();
    KeybagReply second = newUser();
    ASSERT_EQ(second.error, 0) << second.output << device_.logs();
    EXPECT_EQ(uidOf(second), 504);
    EXPECT_EQ(remove(504).error, 0) << device_.logs();
    EXPECT_TRUE(savedRecord(504).empty());
    EXPECT_EQ(remove(kLVLoginWindowUID).error, 22);
    EXPECT_EQ(remove(503).error, 22);
    EXPECT_FALSE(savedRecord(503).empty());

    // Back to the login window at the next boot.
    EXPECT_EQ(call("38").error, 0) << device_.logs();
    auto next = readNextSessionRecord();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->nextUID, kLVLoginWindowUID);
    EXPECT_EQ(next->foregroundUID, 503);
}

TEST_F(SessionsScenario, UnsupportedOperationsLimitsAndTheNetworkSetting) {
    ASSERT_EQ(call("37", {"--int", "-1"}).error, 0) << device_.logs();
    struct Unsupported {
        const char* operation;
        std::vector<std::string> args;
    };
    const std::string request = xml({});
    const Unsupported unsupported[] = {
        {"23", {"--dict-xml", request}},
        {"24", {"--dict-xml", request, "--secret", "1234", "--null"}},
        {"25", {"--dict-xml", request, "--string", "/tmp/x", "--secret", "1234", "--null"}},
    };
    for (const auto& c : unsupported) {
        SCOPED_TRACE(c.operation);
        EXPECT_EQ(call(c.operation, c.args).error, 45);
    }

    struct Limit {
        const char* count;
        int64_t result;
        int error;
    };
    const Limit limits[] = {
        {"0", -1, 22}, {"-1", 10, 0}, {"11", -1, 22}, {"10", 10, 0}, {"4", 4, 0}, {"-1", 4, 0},
    };
    for (const auto& c : limits) {
        SCOPED_TRACE(c.count);
        KeybagReply reply = call("48", {"--int", c.count});
        EXPECT_EQ(reply.error, c.error);
        ASSERT_FALSE(reply.values.empty()) << reply.output;
        EXPECT_EQ(reply.values[0].asInt(), c.result);
    }
    EXPECT_EQ(dict_get_int(sessionFile(), kLVSessionFileMaxUserKey), 4);

    EXPECT_EQ(call("53", {"--int", "2"}).error, 0);
    EXPECT_EQ(dict_get_int(sessionFile(), kLVSessionFileNetworkBGKey), 2);
    int32_t value = 0;
    size_t length = sizeof(value);
    ASSERT_EQ(platform::simkernel::sysctlByName("net.inet.tcp.recvbg", &value, &length, nullptr, 0),
              0);
    EXPECT_EQ(value, 2);
}

} // namespace
} // namespace lockvaultd
