// The accounts host on a device: svcmgr starts it from its definition with a dummy owner
// bundle; signed test clients edit the accounts file and ask the owner through the host.
#include "platform/accounts/AccountConstants.h"
#include "platform/pluginhost/accounts/AccountsHostProtocol.h"
#include "platform/pluginhost/accounts/launch/AccountsHostServiceDefinition.h"
#include "tests/platform/pluginhost/HostControlClient.h"
#include "tests/support/Device.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::accounts;
using namespace platform::pluginhost::accounts;
using namespace pluginhosttest;
using platform::Array;
using platform::Dictionary;
using platform::Value;

Dictionary action(int64_t type, bool destructive = false) {
    return Dictionary{{"type", type}, {"destructive", destructive}};
}

// tubectl shows a null reply value as this string.
const Value kNone("(null)");

Dictionary fixture() {
    auto account = [](const std::string& id, const char* type, Array enabled,
                      const char* parent = nullptr) {
        Dictionary d{{"Identifier", id},
                     {"AccountType", type},
                     {"AccountDescription", id},
                     {"EnabledDataclasses", std::move(enabled)}};
        if (parent)
            d["ParentAccount"] = parent;
        return d;
    };
    return Dictionary{
        {"AccountTypes",
         Array{Dictionary{{"Identifier", ACAccountTypeIdentifierCalDAV},
                          {"SyncableDataclasses",
                           Array{kAccountDataclassCalendars, kAccountDataclassReminders}}},
               Dictionary{{"Identifier", ACAccountTypeIdentifierFacebook},
                          {"SyncableDataclasses", Array{kAccountDataclassCalendars}}}}},
        {"Accounts",
         Array{account("work", ACAccountTypeIdentifierCalDAV, Array{kAccountDataclassCalendars}),
               account("fb", ACAccountTypeIdentifierFacebook, Array{kAccountDataclassCalendars}),
               account("fb-caldav", ACAccountTypeIdentifierCalDAV, Array{}, "fb")}}};
}

class AccountsHostProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device_
                        .addService(AccountsHostServiceDefinition(
                            AccountsHostBuiltHostPath(), DUMMY_OWNER_BUNDLE, "DummyDataclassOwner"))
                        .ok());
        ASSERT_TRUE(device_.start().ok());
        auto set = call("setAccounts:withReply:", Array{fixture()});
        ASSERT_EQ(set.exitCode, 0) << set.err;
    }

    ControlReply call(const std::string& selector, const Array& arguments, size_t replyValues = 1,
                      Caller caller = Caller::Entitled) {
        return callHost(device_, kAccountsHostControlService, selector, arguments, replyValues,
                        caller);
    }

    ControlReply actions(const std::string& change, const std::string& account,
                         const std::string& dataclass) {
        return call(
            "actionsForChange:account:dataclass:withReply:", Array{change, account, dataclass}, 2);
    }

    testsupport::Device device_;
};

TEST_F(AccountsHostProcessTest, TheOwnerAnswersEachQuestionAboutTheAccountsOfTheFile) {
    auto classes = call("dataclassesWithReply:", {});
    ASSERT_EQ(classes.exitCode, 0) << classes.err;
    EXPECT_EQ(classes.values,
              (Array{Value(Array{kAccountDataclassCalendars, kAccountDataclassReminders})}));

    struct Case {
        const char* change;
        const char* account;
        const char* dataclass;
        Value expected;
    };
    const Case cases[] = {
        {"adding", "work", kAccountDataclassCalendars, Array{action(1)}},
        {"enabling", "work", kAccountDataclassReminders,
         Array{action(4), action(6, true), action(0)}},
        {"adding", "fb", kAccountDataclassReminders, kNone},
        {"deleting", "fb", kAccountDataclassCalendars, Array{action(3, true), action(0)}},
        {"disabling", "fb-caldav", kAccountDataclassCalendars, kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.change) + " " + c.account + " " + c.dataclass);
        auto reply = actions(c.change, c.account, c.dataclass);
        ASSERT_EQ(reply.exitCode, 0) << reply.err;
        ASSERT_EQ(reply.values.size(), 2u);
        EXPECT_EQ(reply.values[0], c.expected);
        EXPECT_EQ(reply.values[1], kNone);
    }
    for (const auto& [change, account] : {std::pair{"adding", "nobody"}, {"renaming", "work"}}) {
        auto reply = actions(change, account, kAccountDataclassCalendars);
        ASSERT_EQ(reply.values.size(), 2u) << reply.err;
        EXPECT_NE(errorIn(reply.values[1]), "") << change << " " << account;
    }
}

TEST_F(AccountsHostProcessTest, AnEditThroughTheControlServiceShowsAtTheNextQuestion) {
    auto edit = call("setDataclass:enabled:forAccount:withReply:",
                     Array{kAccountDataclassReminders, true, "work"});
    ASSERT_EQ(edit.exitCode, 0) << edit.err;
    EXPECT_EQ(edit.values, Array{kNone});
    EXPECT_EQ(actions("adding", "work", kAccountDataclassReminders).values.at(0),
              Value(Array{action(1)}));

    auto unknown = call("setDataclass:enabled:forAccount:withReply:",
                        Array{kAccountDataclassReminders, true, "nobody"});
    ASSERT_EQ(unknown.values.size(), 1u) << unknown.err;
    EXPECT_NE(errorIn(unknown.values[0]), "");
}

TEST_F(AccountsHostProcessTest, PerformingPassesTheActionAccountAndChildren) {
    struct Case {
        const char* name;
        Dictionary action;
        const char* account;
        Array children;
        Value succeeded;
        bool error;
    };
    const Case cases[] = {
        {"its own child", action(1), "fb", Array{"fb-caldav"}, true, false},
        {"no children", action(3, true), "work", Array{}, true, false},
        {"a child of another account", action(1), "work", Array{"fb-caldav"}, false, false},
        {"action 0", action(0), "fb", Array{}, false, false},
        {"a child that is not there", action(1), "fb", Array{"ghost"}, false, true},
        {"an action without a type", Dictionary{{"destructive", true}}, "fb", Array{}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = call("performAction:account:children:dataclass:withReply:",
                          Array{c.action, c.account, c.children, kAccountDataclassCalendars}, 2);
        ASSERT_EQ(reply.values.size(), 2u) << reply.err;
        EXPECT_EQ(reply.values[0], c.succeeded);
        EXPECT_EQ(errorIn(reply.values[1]) != "", c.error);
    }
}

TEST_F(AccountsHostProcessTest, ACallerWithoutTheEntitlementIsRefusedAndChangesNothing) {
    auto refused = call("setDataclass:enabled:forAccount:withReply:",
                        Array{kAccountDataclassReminders, true, "work"}, 1, Caller::NotEntitled);
    ASSERT_EQ(refused.values.size(), 1u) << refused.err;
    EXPECT_NE(errorIn(refused.values[0]).find("not entitled"), std::string::npos)
        << errorIn(refused.values[0]);
    EXPECT_EQ(actions("enabling", "work", kAccountDataclassReminders).values.at(0),
              Value(Array{action(4), action(6, true), action(0)}));
}

TEST(AccountsHostStartTest, AMissingEntryPointEndsTheHostWithAFailure) {
    testsupport::Device device;
    ASSERT_TRUE(device.start().ok());
    auto run = device.run(AccountsHostBuiltHostPath(), {DUMMY_OWNER_BUNDLE, "NoSuchOwner"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE((run.out + run.err).find("NoSuchOwnerCreate"), std::string::npos) << run.err;

    auto definition = AccountsHostServiceDefinition("/host", "/bundle.so");
    EXPECT_EQ(definition.at("Arguments"), Value(Array{"/bundle.so", kAccountsHostPrincipal}));
    EXPECT_EQ(definition.at("User"), Value(kMobileUser));
    EXPECT_EQ(definition.at("Services"), Value(Dictionary{{kAccountsHostControlService, true}}));
}

} // namespace
