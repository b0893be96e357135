#include "tests/hostplugins/DatebookFixture.h"

#include "platform/accounts/AccountConstants.h"
#include "platform/pluginhost/accounts/AccountsHostProtocol.h"
#include "platform/pluginhost/accounts/launch/AccountsHostServiceDefinition.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace hostpluginstest {

using namespace platform::accounts;
using namespace platform::pluginhost::accounts;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// The host runs as the mobile user: what it writes is handed to it.
void giveToMobile(const std::string& hostPath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(hostPath, ec);
    ASSERT_EQ(::chown(hostPath.c_str(), kMobileUser, kMobileUser), 0) << hostPath;
    for (const auto& entry : fs::recursive_directory_iterator(hostPath, ec))
        ASSERT_EQ(::chown(entry.path().c_str(), kMobileUser, kMobileUser), 0) << entry.path();
}

Dictionary accountType(const char* id, Array syncable) {
    return Dictionary{{"Identifier", id}, {"SyncableDataclasses", std::move(syncable)}};
}

Dictionary account(const std::string& id, const char* type, const char* parent = nullptr) {
    Dictionary d{{"Identifier", id},
                 {"AccountType", type},
                 {"AccountDescription", "The " + id + " account"},
                 {"EnabledDataclasses", Array{}}};
    if (parent)
        d["ParentAccount"] = parent;
    return d;
}

} // namespace

Dictionary action(int64_t type, bool destructive) {
    return Dictionary{{"type", type}, {"destructive", destructive}};
}

Dictionary DatebookFixture::accountsFile() {
    const Array both{kAccountDataclassCalendars, kAccountDataclassReminders};
    return Dictionary{
        {"AccountTypes",
         Array{
             accountType(ACAccountTypeIdentifierVelbinAccount, both),
             accountType(ACAccountTypeIdentifierExchange, both),
             accountType(ACAccountTypeIdentifierHotmail, both),
             accountType(ACAccountTypeIdentifierGmail, both),
             accountType(ACAccountTypeIdentifierCalDAV, both),
             accountType(ACAccountTypeIdentifierYahoo, Array{kAccountDataclassReminders}),
             accountType(ACAccountTypeIdentifierFacebook, Array{}),
             accountType(ACAccountTypeIdentifierSubscribedCalendar,
                         Array{kAccountDataclassCalendars}),
             accountType(ACAccountTypeIdentifierHolidayCalendar, Array{kAccountDataclassCalendars}),
             accountType("com.velbin.account.Other", both)}},
        {"Accounts", Array{account("cloud", ACAccountTypeIdentifierVelbinAccount),
                           account("exchange", ACAccountTypeIdentifierExchange),
                           account("hotmail", ACAccountTypeIdentifierHotmail),
                           account("gmail", ACAccountTypeIdentifierGmail),
                           account("caldav", ACAccountTypeIdentifierCalDAV),
                           account("yahoo", ACAccountTypeIdentifierYahoo),
                           account("yahoo-sub", ACAccountTypeIdentifierSubscribedCalendar, "yahoo"),
                           account("fb", ACAccountTypeIdentifierFacebook),
                           account("fb-caldav", ACAccountTypeIdentifierCalDAV, "fb"),
                           account("sub", ACAccountTypeIdentifierSubscribedCalendar),
                           account("holiday", ACAccountTypeIdentifierHolidayCalendar),
                           account("other", "com.velbin.account.Other")}}};
}

void DatebookFixture::SetUp() {
    ASSERT_FALSE(AccountsHostBuiltBundlePath().empty());
    ASSERT_TRUE(device_
                    .addService(AccountsHostServiceDefinition(AccountsHostBuiltHostPath(),
                                                              AccountsHostBuiltBundlePath()))
                    .ok());
    ASSERT_TRUE(open());
    giveToMobile(device_.hostPath("/private/var/mobile/Library/Calendar"));
    giveToMobile(device_.hostPath("/private/var/db/aggregatestats"));
    ASSERT_TRUE(device_.start().ok());
    auto set = call("setAccounts:withReply:", Array{accountsFile()});
    ASSERT_EQ(set.exitCode, 0) << set.err;
}

pluginhosttest::ControlReply DatebookFixture::call(const std::string& selector, const Array& args,
                                                   size_t replyValues) {
    return pluginhosttest::callHost(device_, kAccountsHostControlService, selector, args,
                                    replyValues);
}

Value DatebookFixture::offered(const std::string& change, const std::string& account,
                               const std::string& dataclass) {
    auto reply =
        call("actionsForChange:account:dataclass:withReply:", Array{change, account, dataclass}, 2);
    EXPECT_EQ(reply.values.size(), 2u) << reply.err;
    return reply.values.empty() ? Value() : reply.values[0];
}

bool DatebookFixture::perform(int type, const std::string& account, const Array& children,
                              const std::string& dataclass, bool destructive) {
    auto reply = call("performAction:account:children:dataclass:withReply:",
                      Array{action(type, destructive), account, children, dataclass}, 2);
    EXPECT_EQ(reply.values.size(), 2u) << reply.err;
    EXPECT_EQ(reply.values.size() > 1 ? reply.values[1] : Value(), kNone) << reply.out;
    return !reply.values.empty() && reply.values[0] == Value(true);
}

void DatebookFixture::setEnabled(const std::string& account, const std::string& dataclass,
                                 bool enabled) {
    auto reply =
        call("setDataclass:enabled:forAccount:withReply:", Array{dataclass, enabled, account});
    ASSERT_EQ(reply.values, Array{kNone}) << reply.err;
}

CalDatabaseRef DatebookFixture::open() {
    return CalDatabaseCreateWithOptions(kCalDatabaseOptionCreate | kCalDatabaseOptionWrite);
}

void DatebookFixture::save(const CalDatabaseRef& db) {
    auto error =
        CalDatabaseSaveAndFlushCachesWithConflictPolicy(db, kCalDatabaseConflictPolicyOverwrite);
    ASSERT_FALSE(error) << error->description();
}

CalCalendarRef DatebookFixture::addCalendar(const CalDatabaseRef& db, const CalStoreRef& store,
                                            const std::string& title, int type, int events,
                                            int tasks) {
    auto cal =
        type ? CalDatabaseCreateCalendarForEntityType(db, type) : CalDatabaseCreateCalendar(db);
    CalCalendarSetTitle(cal, title);
    CalStoreAddCalendar(store, cal);
    for (int i = 0; i < events; ++i) {
        auto ev = CalDatabaseCreateEvent(db);
        CalCalendarItemSetUniqueIdentifier(ev, title + "-event-" + std::to_string(i));
        CalCalendarAddEvent(cal, ev);
    }
    for (int i = 0; i < tasks; ++i) {
        auto task = CalDatabaseCreateTask(db);
        CalCalendarItemSetUniqueIdentifier(task, title + "-task-" + std::to_string(i));
        CalCalendarAddTask(cal, task);
    }
    return cal;
}

CalStoreRef DatebookFixture::store(const CalDatabaseRef& db, const std::string& externalID) {
    return CalDatabaseCopyStoreWithExternalID(db, externalID);
}

int64_t DatebookFixture::count(const CalStoreRef& store, int type) {
    return CalStoreCountCalendarItemsWithEntityType(store, type);
}

std::vector<std::string> DatebookFixture::titles(const CalStoreRef& store) {
    std::vector<std::string> out;
    for (const auto& cal : CalStoreCopyCalendars(store))
        out.push_back(CalCalendarCopyUnlocalizedTitle(cal).value_or("?"));
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace hostpluginstest
