// The accounts file as the store reads it: types, accounts, parents and enabled data classes;
// entries of the wrong shape are left out alone; edits show at the next question.
#include "platform/accounts/ACAccountStore.h"

#include "platform/accounts/ACAccountsFile.h"
#include "platform/accounts/AccountConstants.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::accounts;
using platform::Array;
using platform::Dictionary;
using platform::Value;

Dictionary type(const std::string& id, Array syncable) {
    return Dictionary{{"Identifier", id}, {"SyncableDataclasses", std::move(syncable)}};
}

Dictionary account(const std::string& id, const std::string& type, Array enabled = {},
                   const char* parent = nullptr) {
    Dictionary d{{"Identifier", id},
                 {"AccountType", type},
                 {"AccountDescription", id + " account"},
                 {"EnabledDataclasses", std::move(enabled)}};
    if (parent)
        d["ParentAccount"] = parent;
    return d;
}

std::vector<std::string> identifiers(const std::vector<ACAccountRef>& accounts) {
    std::vector<std::string> out;
    for (const auto& a : accounts)
        out.push_back(a->identifier());
    return out;
}

class ACAccountStoreTest : public ::testing::Test {
protected:
    void write(Array types, Array accounts) {
        ASSERT_TRUE(file_.replace(
            Dictionary{{"AccountTypes", std::move(types)}, {"Accounts", std::move(accounts)}}));
    }

    testsupport::TempDir dir_{"accounts"};
    std::string path_ = dir_.file("Library/Accounts/accounts.plist");
    ACAccountsFile file_{path_};
    ACAccountStore store_{path_};
};

TEST_F(ACAccountStoreTest, TheFixtureGivesTypesAccountsChildrenAndEnabledDataclasses) {
    write(Array{type(ACAccountTypeIdentifierCalDAV,
                     Array{kAccountDataclassCalendars, kAccountDataclassReminders}),
                type(ACAccountTypeIdentifierFacebook, Array{kAccountDataclassCalendars})},
          // The child comes before its parent in the file.
          Array{account("fb-caldav", ACAccountTypeIdentifierCalDAV,
                        Array{kAccountDataclassCalendars}, "fb"),
                account("fb", ACAccountTypeIdentifierFacebook, Array{kAccountDataclassCalendars}),
                account("work", ACAccountTypeIdentifierCalDAV, Array{kAccountDataclassReminders})});

    ASSERT_EQ(store_.allAccountTypes().size(), 2u);
    auto caldav = store_.accountTypeWithAccountTypeIdentifier(ACAccountTypeIdentifierCalDAV);
    ASSERT_TRUE(caldav);
    EXPECT_TRUE(caldav->syncsDataclass(kAccountDataclassReminders));
    EXPECT_FALSE(store_.accountTypeWithAccountTypeIdentifier(ACAccountTypeIdentifierFacebook)
                     ->syncsDataclass(kAccountDataclassReminders));
    EXPECT_EQ(identifiers(store_.accountsWithAccountType(caldav)),
              (std::vector<std::string>{"work", "fb-caldav"}));

    auto fb = store_.accountWithIdentifier("fb");
    ASSERT_TRUE(fb);
    EXPECT_EQ(fb->accountDescription(), "fb account");
    EXPECT_FALSE(fb->parentAccount());
    EXPECT_EQ(identifiers(store_.childAccountsForAccount(fb)),
              std::vector<std::string>{"fb-caldav"});
    auto child = store_.accountWithIdentifier("fb-caldav");
    ASSERT_TRUE(child && child->parentAccount());
    EXPECT_EQ(child->parentAccount()->identifier(), "fb");
    EXPECT_EQ(child->accountType()->identifier(), ACAccountTypeIdentifierCalDAV);

    auto work = store_.accountWithIdentifier("work");
    EXPECT_TRUE(work->isEnabledForDataclass(kAccountDataclassReminders));
    EXPECT_FALSE(work->isEnabledForDataclass(kAccountDataclassCalendars));
    EXPECT_TRUE(store_.childAccountsForAccount(work).empty());
}

TEST_F(ACAccountStoreTest, AnEditShowsAtTheNextQuestionAndAnUnknownAccountIsAnError) {
    write(Array{type(ACAccountTypeIdentifierGmail, Array{kAccountDataclassCalendars})},
          Array{account("mail", ACAccountTypeIdentifierGmail)});
    auto before = store_.accountWithIdentifier("mail");
    EXPECT_FALSE(before->isEnabledForDataclass(kAccountDataclassCalendars));

    ASSERT_TRUE(file_.setDataclassEnabled("mail", kAccountDataclassCalendars, true));
    EXPECT_TRUE(
        store_.accountWithIdentifier("mail")->isEnabledForDataclass(kAccountDataclassCalendars));
    // What was read before is a snapshot.
    EXPECT_FALSE(before->isEnabledForDataclass(kAccountDataclassCalendars));
    ASSERT_TRUE(file_.setDataclassEnabled("mail", kAccountDataclassCalendars, false));
    EXPECT_FALSE(
        store_.accountWithIdentifier("mail")->isEnabledForDataclass(kAccountDataclassCalendars));

    EXPECT_FALSE(file_.setDataclassEnabled("nobody", kAccountDataclassCalendars, true));
    EXPECT_FALSE(ACAccountsFile(dir_.file("missing.plist"))
                     .setDataclassEnabled("mail", kAccountDataclassCalendars, true));
}

TEST_F(ACAccountStoreTest, AnEntryOfTheWrongShapeIsLeftOutAlone) {
    auto good = account("good", ACAccountTypeIdentifierCalDAV);
    auto withField = [](Dictionary d, const char* key, Value v) {
        d[key] = std::move(v);
        return d;
    };
    auto without = [](Dictionary d, const char* key) {
        d.erase(key);
        return d;
    };
    struct Case {
        const char* name;
        Value badType;
        Value badAccount;
    };
    const Case cases[] = {
        {"not a dictionary", Value("CalDAV"), Value(int64_t(3))},
        {"identifier of the wrong type", withField(type("T", Array{}), "Identifier", int64_t(1)),
         withField(account("bad", ACAccountTypeIdentifierCalDAV), "Identifier", true)},
        {"missing field", without(type("T", Array{}), "SyncableDataclasses"),
         without(account("bad", ACAccountTypeIdentifierCalDAV), "AccountDescription")},
        {"a data class that is no string", type("T", Array{kAccountDataclassCalendars, int64_t(2)}),
         account("bad", ACAccountTypeIdentifierCalDAV, Array{Value(Array{})})},
        {"an account of an unknown type, a parent of the wrong type", type("T", Array{}),
         withField(account("bad", "com.velbin.account.Unknown"), "ParentAccount", int64_t(7))},
        {"a parent that is not there", type("T", Array{}),
         account("bad", ACAccountTypeIdentifierCalDAV, {}, "missing")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(Array{type(ACAccountTypeIdentifierCalDAV, Array{kAccountDataclassCalendars}),
                    c.badType},
              Array{c.badAccount, good});
        std::vector<std::string> types;
        for (const auto& t : store_.allAccountTypes())
            types.push_back(t->identifier());
        EXPECT_TRUE(types == std::vector<std::string>{ACAccountTypeIdentifierCalDAV} ||
                    types == (std::vector<std::string>{ACAccountTypeIdentifierCalDAV, "T"}));
        EXPECT_EQ(identifiers(store_.allAccounts()), std::vector<std::string>{"good"});
    }

    // Two accounts that are each other's parent: neither.
    write(Array{type(ACAccountTypeIdentifierCalDAV, Array{})},
          Array{account("a", ACAccountTypeIdentifierCalDAV, {}, "b"),
                account("b", ACAccountTypeIdentifierCalDAV, {}, "a"), good});
    EXPECT_EQ(identifiers(store_.allAccounts()), std::vector<std::string>{"good"});

    // Not a dictionary at all, or no file: no accounts.
    ASSERT_TRUE(platform::writePropertyListFile(path_, Value(Array{good}),
                                                platform::PropertyListFormat::Xml));
    EXPECT_TRUE(store_.allAccounts().empty());
    EXPECT_TRUE(ACAccountStore(dir_.file("missing.plist")).allAccountTypes().empty());
}

} // namespace
