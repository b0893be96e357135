#include "keybag/service/LVTUBEProtocol.h"
#include "platform/foundation/PropertyList.h"
#include "tests/keybag/support/KeybagServiceClient.h"
#include "tests/keybag/support/KeybagWireTable.h"
#include "tests/keybag/support/LockvaultdProcessFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lockvaultd {
namespace {

using testing::KeybagCaller;
using testing::KeybagReply;

constexpr const char* kSystemBagFile = "/private/var/keybags/systembag.kb";

// Harmless arguments of the operation's types: no secrets, zeros and nulls.
std::vector<std::string> emptyArguments(const testing::KeybagWireOperation& operation) {
    std::vector<std::string> args;
    for (const char* c = operation.arguments; *c; ++c) {
        if (*c == 'i')
            args.insert(args.end(), {"--int", "0"});
        else if (*c == 'b')
            args.insert(args.end(), {"--bool", "0"});
        else
            args.push_back("--null");
    }
    return args;
}

class KeybagServiceProcessTest : public testing::LockvaultdProcessFixture {
protected:
    KeybagReply call(KeybagCaller caller, const std::string& operation,
                     const std::vector<std::string>& args = {}) {
        return testing::callKeybagService(device_.root(), caller, operation, args);
    }
    platform::Data systemBagIV() {
        auto plist = platform::readPropertyListFile(device_.hostPath(kSystemBagFile));
        const platform::Value* iv = plist ? plist->find("_QLVIV") : nullptr;
        return iv && iv->isData() ? iv->asData() : platform::Data{};
    }
    // Operation 1 from one secret to another (empty: none).
    int changePasscode(const std::string& oldSecret, const std::string& newSecret,
                       const std::string& opaqueHex = {}) {
        std::vector<std::string> args;
        for (const std::string& secret : {oldSecret, newSecret}) {
            if (secret.empty())
                args.insert(args.end(), {"--null", "--int", "0"});
            else
                args.insert(args.end(), {"--secret", secret});
        }
        if (opaqueHex.empty())
            args.push_back("--null");
        else
            args.insert(args.end(), {"--data-hex", opaqueHex});
        KeybagReply reply = call(KeybagCaller::Device, "1", args);
        EXPECT_TRUE(reply.answered) << reply.output;
        return reply.error;
    }
};

TEST_F(KeybagServiceProcessTest, EveryOperationChecksItsBooleanEntitlementAndAnswersOnce) {
    for (const auto& operation : testing::kKeybagWireTable) {
        SCOPED_TRACE(operation.selector);
        KeybagReply reply = call(KeybagCaller::None, operation.selector, emptyArguments(operation));
        ASSERT_TRUE(reply.answered) << reply.output;
        if (operation.entitlement)
            EXPECT_EQ(reply.error, 1);
        else
            EXPECT_NE(reply.error, 1) << "an ungated operation runs for anyone";
        if (operation.entitlement && std::string(operation.entitlement) == kLVEntitlementDevice) {
            KeybagReply text =
                call(KeybagCaller::DeviceString, operation.selector, emptyArguments(operation));
            ASSERT_TRUE(text.answered) << text.output;
            EXPECT_EQ(text.error, 1) << "the string \"true\" is no boolean";
            KeybagReply number =
                call(KeybagCaller::DeviceNumber, operation.selector, emptyArguments(operation));
            ASSERT_TRUE(number.answered) << number.output;
            EXPECT_NE(number.error, 1) << "a number whose boolean value is true is entitled";
        }
    }
    std::string log = device_.daemonLog();
    for (const char* line : {"loadUserSession: Start", "loadUserSession: Entitlement failure",
                             "loadUserSession: End", "listAllUserSessionIDsWithAReply: End"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(KeybagServiceProcessTest, UnreadableSecretsAreRefusedBeforeTheWorkRuns) {
    struct Case {
        const char* name;
        KeybagCaller caller;
        const char* operation;
        std::vector<std::string> args;
        int error;
    };
    const std::vector<std::string> noSecret{"--null", "--int", "0"};
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"short old secret", KeybagCaller::Device, "1",
         join({"--short-secret", "12", "4"}, join(noSecret, {"--null"})), 22},
        {"short new secret", KeybagCaller::Device, "1",
         join(noSecret, {"--short-secret", "12", "4", "--null"}), 22},
        {"new secret past its slot", KeybagCaller::Device, "1",
         join(noSecret, {"--long-secret", "1025", "--null"}), 22},
        {"length far past the page",
         KeybagCaller::Device,
         "4",
         {"--short-secret", "12", "5000", "--int", "0"},
         22},
        {"negative length", KeybagCaller::Device, "4", {"--null", "--int", "-1", "--int", "0"}, 22},
        {"handle missing for a length",
         KeybagCaller::Device,
         "4",
         {"--null", "--int", "4", "--int", "0"},
         22},
        {"session load, short secret",
         KeybagCaller::SessionLoad,
         "22",
         {"--null", "--short-secret", "12", "4"},
         5},
        {"session load, past its slot",
         KeybagCaller::SessionLoad,
         "22",
         {"--null", "--long-secret", "1025"},
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeybagReply reply = call(c.caller, c.operation, c.args);
        ASSERT_TRUE(reply.answered) << reply.output;
        EXPECT_EQ(reply.error, c.error);
    }
    std::string log = device_.daemonLog();
    EXPECT_NE(log.find("Failed to retrieve oldpasscode"), std::string::npos);
    EXPECT_NE(log.find("Failed to retrieve newpasscode"), std::string::npos);
    EXPECT_NE(log.find("Failed to retrieve Passcode"), std::string::npos);
    EXPECT_EQ(log.find("oldpass="), std::string::npos) << "no passcode change ran";
}

TEST_F(KeybagServiceProcessTest, PasscodeChangesThroughTheService) {
    platform::Data restoredIV = systemBagIV();
    ASSERT_FALSE(restoredIV.empty());

    EXPECT_EQ(changePasscode("", "first-s3cret", "be5eec"), 0);
    platform::Data firstIV = systemBagIV();
    EXPECT_NE(firstIV, restoredIV);

    KeybagReply blob = call(KeybagCaller::Device, "2");
    ASSERT_TRUE(blob.answered) << blob.output;
    EXPECT_EQ(blob.error, 0);
    EXPECT_EQ(blob.values.at(0), platform::Value(platform::Data{0xbe, 0x5e, 0xec}));

    EXPECT_NE(changePasscode("wrong-s3cret", "other-s3cret"), 0);
    EXPECT_EQ(changePasscode("first-s3cret", "second-s3cret"), 0)
        << "the key store took the first passcode";
    EXPECT_NE(systemBagIV(), firstIV);

    // An escrow record stands in for the old passcode.
    KeybagReply escrow = call(KeybagCaller::Device, "3",
                              {"--data-hex", "e5c0", "--null", "--int", "0", "--secret",
                               "third-s3cret", "--null", "--bool", "1"});
    ASSERT_TRUE(escrow.answered) << escrow.output;
    EXPECT_EQ(escrow.error, 0);
    EXPECT_EQ(changePasscode("third-s3cret", "fourth-s3cret"), 0);

    KeybagReply generation =
        call(KeybagCaller::Device, "4", {"--secret", "fourth-s3cret", "--int", "1"});
    ASSERT_TRUE(generation.answered) << generation.output;
    EXPECT_EQ(generation.error, 0);

    std::string log = device_.daemonLog();
    EXPECT_NE(log.find("oldpass=NULL newpass=SECRET has blob"), std::string::npos);
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << "no secret is logged";
}

TEST_F(KeybagServiceProcessTest, LockStateQueries) {
    KeybagReply rolling = call(KeybagCaller::None, "15");
    ASSERT_TRUE(rolling.answered) << rolling.output;
    EXPECT_EQ(rolling.error, 0);
    EXPECT_EQ(rolling.values.at(0), platform::Value(0));

    struct Case {
        const char* name;
        const char* operation;
        std::vector<std::string> args;
        int error;
        platform::Value value;
    };
    const Case cases[] = {
        {"lock-state info, no foreground user",
         "17",
         {"--int", "0"},
         22,
         platform::Value(testing::kKeybagNullValue)},
        {"lock-state info of a uid",
         "17",
         {"--int", "501"},
         22,
         platform::Value(testing::kKeybagNullValue)},
        {"device lock state of the caller's bag",
         "21",
         {"--int", "-1", "--bool", "0"},
         0,
         platform::Value(0)},
        {"extended device lock state", "21", {"--int", "-1", "--bool", "1"}, 0, platform::Value(0)},
        {"device lock state of a user without a bag",
         "21",
         {"--int", "501", "--bool", "0"},
         22,
         platform::Value(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeybagReply reply = call(KeybagCaller::None, c.operation, c.args);
        ASSERT_TRUE(reply.answered) << reply.output;
        EXPECT_EQ(reply.error, c.error);
        EXPECT_EQ(reply.values.at(0), c.value);
    }
    for (const char* note : {"18", "19", "20"}) {
        SCOPED_TRACE(note);
        KeybagReply reply = call(KeybagCaller::Device, note);
        ASSERT_TRUE(reply.answered) << reply.output;
        EXPECT_EQ(reply.error, 0);
    }
}

} // namespace
} // namespace lockvaultd
