/*
 * Checks the operations that list, set and reset stored access decisions, and the internal sync
 * test, by sending request dictionaries through ask and comparing the replies with rows, log
 * lines, posts and ended processes. Each test starts from the same eight access rows and one time
 * of use, so the expected counts and lists depend on exactly that set. The manager value decides
 * whether the caller is let in, so the tests after the first set it to true before they ask. A
 * refused request shows as an empty reply, not as an error value.
 */
#include "tests/consent/PRVOperationFixture.h"

#include "platform/dispatch/Clock.h"

using namespace grantd;
using namespace prvtest;

namespace {

// Adds to the base fixture a mixed set of clients: bundles that are registered, entitled or
// unknown, paths that exist or don't, and one row of client type 2. Each listing operation thus
// has rows it must leave out.
class PRVAccessOperationsTest : public PRVOperationFixture {
protected:
    void SetUp() override {
        PRVOperationFixture::SetUp();
        // This file really exists, while the path "deleted" in the rows below is never created.
        // CopyInformation lists the first and leaves out the second.
        tool = home.file("tool");
        std::ofstream(tool) << "x";
        // This app holds the camera through an entitlement as well as through a row, so
        // CopyInformation leaves it out while the plain identifier list still names it.
        registry->set("com.entitled",
                      {"E", home.file("E.app"), true, {},
                       Dictionary{{"com.velbin.private.prv.allow",
                                   platform::Array{Value("kPRVServiceCamera")}}}});
        // The space in the folder name is there on purpose: the bundle URL has to come back with
        // it escaped as %20.
        registry->set("com.idle", {"I", home.file("I App.app"), true, {}, std::nullopt});
        // Seven camera rows and one calendar row, eight in all. A row added here changes the
        // counts in the gating and reset tests and possibly the lists.
        exec("INSERT INTO access VALUES ('kPRVServiceCamera', 'com.a', 0, 1, 1, NULL, NULL), "
             "('kPRVServiceCamera', 'com.idle', 0, 0, 1, NULL, NULL), "
             "('kPRVServiceCamera', 'com.entitled', 0, 1, 1, NULL, NULL), "
             "('kPRVServiceCamera', 'com.unknown', 0, 1, 1, NULL, NULL), "
             "('kPRVServiceCamera', '" + tool + "', 1, 1, 1, NULL, NULL), "
             "('kPRVServiceCamera', '" + home.file("deleted") + "', 1, 1, 1, NULL, NULL), "
             "('kPRVServiceCamera', 'com.a.ext:9B2E6B9C-3C9B-4F55-8C36-1D2B7E0A4F11', 2, 1, 1, "
             "NULL, NULL), "
             "('kPRVServiceCalendar', 'com.a', 0, 0, 1, NULL, NULL)");
        // Only com.a's camera row gets a time of use. The others have none and are reported with
        // last_used 0.
        exec("INSERT INTO access_times VALUES ('kPRVServiceCamera', 'com.a', 0, 77, NULL)");
    }
    std::string tool;
};

// Every management operation refuses a caller without a boolean-true manager entitlement,
// names it in the log and leaves the rows alone.
TEST_F(PRVAccessOperationsTest, EveryManagementOperationIsGated) {
    // The set and reset requests are complete and would change rows if they were let through, so
    // the unchanged count at the end means something.
    const Dictionary requests[] = {
        {{"function", "PRVAccessCopyInformation"}, {"service", "kPRVServiceCamera"}},
        {{"function", "PRVAccessCopyInformationForBundle"},
         {"client", "com.a"},
         {"client_type", "bundle"}},
        {{"function", "PRVAccessCopyBundleIdentifiersForService"},
         {"service", "kPRVServiceCamera"}},
        {{"function", "PRVAccessCopyBundleIdentifiersDisabledForService"},
         {"service", "kPRVServiceCamera"}},
        {{"function", "PRVAccessSetInternal"},
         {"service", "kPRVServiceCamera"},
         {"client", "com.b"},
         {"client_type", "bundle"},
         {"granted", true}},
        {{"function", "PRVAccessResetInternal"}, {"service", "kPRVServiceAll"}},
        {{"function", "PRVTestInternal"}, {"operation", "SyncStatus"}},
    };
    // No value, the string "true" and the number 1 are all refused: only a real boolean opens the
    // operations.
    for (const Value& refused : {Value(), Value("true"), Value(1)}) {
        manager = refused;
        for (const auto& request : requests) {
            SCOPED_TRACE(request.at("function").asString());
            EXPECT_TRUE(ask(request).empty());
            EXPECT_TRUE(loggedLine("Refusing " + request.at("function").asString() +
                                   " from unprivileged client (pid "));
        }
    }
    // Still the eight seeded rows: com.b was not added and the reset of all services removed
    // nothing.
    EXPECT_EQ(count("SELECT count(*) FROM access"), 8);
    EXPECT_TRUE(terminated.empty());
}

TEST_F(PRVAccessOperationsTest, CopyInformationListsWhatTheWearerDecided) {
    manager = true;
    // Both sides pass through sorted, so the test does not depend on the order in which clients
    // are listed.
    auto reply = sorted(
        ask({{"function", "PRVAccessCopyInformation"}, {"service", "kPRVServiceCamera"}}));
    auto expectedA = Dictionary{{"bundle", "file://" + appBundle + "/"},
                                {"granted", true},
                                {"last_used", int64_t(77)}};
    auto idleURL = "file://" + home.path() + "/I%20App.app/";
    // Three of the seven camera rows are left: com.a, com.idle and the existing tool. The entitled
    // app, the unknown bundle, the deleted path and the row of client type 2 are not listed.
    EXPECT_EQ(reply, sorted(Dictionary{{"clients",
                                  platform::Array{
                                      Value(expectedA),
                                      Value(Dictionary{{"bundle", idleURL},
                                                       {"granted", false},
                                                       {"last_used", int64_t(0)}}),
                                      Value(Dictionary{{"path", tool},
                                                       {"granted", true},
                                                       {"last_used", int64_t(0)}})}}}));
    // A service the table does not have is refused although rows could exist for it.
    exec("INSERT INTO access VALUES ('kPRVServiceBogus', 'com.a', 0, 1, 1, NULL, NULL)");
    EXPECT_TRUE(ask({{"function", "PRVAccessCopyInformation"}, {"service", "kPRVServiceBogus"}})
                    .empty());
    EXPECT_TRUE(ask({{"function", "PRVAccessCopyInformation"}}).empty());
    // No registry to ask: no list rather than one without the apps.
    registry->answering = false;
    // The registry stays silent from here on, so this check has to come last. The existing tool
    // needs no app entry, yet it is not listed either: the whole reply is empty.
    EXPECT_TRUE(
        ask({{"function", "PRVAccessCopyInformation"}, {"service", "kPRVServiceCamera"}}).empty());
    EXPECT_TRUE(loggedLine("PRVAccessCopyInformation: the application registry could not be "
                           "asked; no clients for kPRVServiceCamera"));
}

TEST_F(PRVAccessOperationsTest, CopyInformationForBundleAndTheIdentifierLists) {
    manager = true;
    // Both services of com.a are reported, the denied one too. The row of com.a.ext has another
    // client and type and adds nothing.
    EXPECT_EQ(sorted(ask({{"function", "PRVAccessCopyInformationForBundle"},
                          {"client", "com.a"},
                          {"client_type", "bundle"}})),
              sorted(Dictionary{{"services",
                           platform::Array{Value(Dictionary{{"service", "kPRVServiceCalendar"},
                                                            {"granted", false},
                                                            {"last_used", int64_t(0)}}),
                                           Value(Dictionary{{"service", "kPRVServiceCamera"},
                                                            {"granted", true},
                                                            {"last_used", int64_t(77)}})}}}));
    // A properly named client without rows gets an empty list. That differs from the empty reply
    // below, which means that the request was refused.
    EXPECT_EQ(ask({{"function", "PRVAccessCopyInformationForBundle"},
                   {"client", "/no/rows"},
                   {"client_type", "path"}}),
              (Dictionary{{"services", platform::Array{}}}));
    // Three ways to leave the client unidentified: no client type, a type that isn't known, and a
    // target token of only 31 bytes.
    for (const Dictionary& unidentified :
         {Dictionary{{"client", "com.a"}}, Dictionary{{"client", "com.a"}, {"client_type", "x"}},
          Dictionary{{"target_token", platform::Data(31, 0)}}}) {
        Dictionary request = unidentified;
        request["function"] = "PRVAccessCopyInformationForBundle";
        EXPECT_TRUE(ask(request).empty());
    }

    // This list works from the rows alone, so com.entitled and com.unknown appear here although
    // CopyInformation drops them. The path clients and the row of type 2 are left out.
    EXPECT_EQ(sorted(ask({{"function", "PRVAccessCopyBundleIdentifiersForService"},
                          {"service", "kPRVServiceCamera"}})),
              sorted(Dictionary{{"clients", platform::Array{Value("com.a"), Value("com.entitled"),
                                                      Value("com.unknown")}}}));
    // com.idle is the only bundle whose camera row has allowed 0. The denied calendar row of com.a
    // belongs to another service and must not show up.
    EXPECT_EQ(ask({{"function", "PRVAccessCopyBundleIdentifiersDisabledForService"},
                   {"service", "kPRVServiceCamera"}}),
              (Dictionary{{"clients", platform::Array{Value("com.idle")}}}));
}

TEST_F(PRVAccessOperationsTest, SetInternalStoresOneDecisionAndEndsTheClient) {
    manager = true;
    // Starts the count afresh, so that the totals below cover only the requests of this test.
    posts = 0;
    // There is no "granted" key, and that alone makes it a denial: the row of com.a goes from
    // allowed 1 to 0.
    const Dictionary deny{{"function", "PRVAccessSetInternal"},
                          {"service", "kPRVServiceCamera"},
                          {"client", "com.a"},
                          {"client_type", "bundle"}};
    EXPECT_EQ(ask(deny), (Dictionary{{"result", true}}));
    EXPECT_EQ(count("SELECT count(*) FROM access WHERE service = 'kPRVServiceCamera' AND client = "
                    "'com.a' AND client_type = 0 AND allowed = 0 AND prompt_count = 1 AND csreq "
                    "IS NULL AND policy_id IS NULL"),
              1);
    EXPECT_EQ(posts, 1);
    // The changed decision ends com.a's running process, which the fixture reports as pid 100.
    EXPECT_EQ(terminated, std::vector<pid_t>{100});

    Dictionary grant = deny;
    grant["granted"] = true;
    grant["client"] = tool;
    grant["client_type"] = "path";
    EXPECT_EQ(ask(grant), (Dictionary{{"result", true}}));
    EXPECT_EQ(count("SELECT allowed FROM access WHERE client_type = 1 AND client = '" + tool + "'"),
              1);
    EXPECT_EQ(terminated, std::vector<pid_t>{100}); // path clients are never ended

    Dictionary unknown = deny;
    // "kPRVServiceAll" is a valid target for a reset but not for storing a decision, which needs
    // one real service.
    unknown["service"] = "kPRVServiceAll";
    EXPECT_TRUE(ask(unknown).empty());
    Dictionary noClient = deny;
    noClient.erase("client");
    EXPECT_TRUE(ask(noClient).empty());
    // One post for each of the two stored decisions; the two refused requests post nothing.
    EXPECT_EQ(posts, 2);
}

// The cases run on one database without a refill, so their order matters and "left" is the running
// total: 8 rows, then 7 without com.a's camera row, 6 without com.idle, 5 without the calendar
// row, and 0 after the reset of everything.
TEST_F(PRVAccessOperationsTest, ResetInternalTakesAServiceOrAllAndAClientOrAll) {
    manager = true;
    struct Case {
        const char* name;
        Dictionary request;
        bool result;
        int64_t left;
    };
    // The unidentified client matters most among the refusals: a client without its type must not
    // be taken for no client at all, which would clear the service for everyone.
    const Case cases[] = {
        {"no service", {}, false, 8},
        {"a number for a service", {{"service", 5}}, false, 8},
        {"an unknown service", {{"service", "kPRVServiceBogus"}}, false, 8},
        {"an unidentified client",
         {{"service", "kPRVServiceCamera"}, {"client", "com.a"}},
         false,
         8},
        {"one service, one client",
         {{"service", "kPRVServiceCamera"}, {"client", "com.a"}, {"client_type", "bundle"}},
         true,
         7},
        {"all services, one client",
         {{"service", "kPRVServiceAll"}, {"client", "com.idle"}, {"client_type", "bundle"}},
         true,
         6},
        {"one service, every client", {{"service", "kPRVServiceCalendar"}}, true, 5},
        {"everything", {{"service", "kPRVServiceAll"}}, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dictionary request = c.request;
        // Added here for all the cases, so the one named "no service" sends nothing but the
        // function name.
        request["function"] = "PRVAccessResetInternal";
        EXPECT_EQ(ask(request), (c.result ? Dictionary{{"result", true}} : Dictionary{}));
        EXPECT_EQ(count("SELECT count(*) FROM access"), c.left);
    }
    EXPECT_TRUE(loggedLine("Missing service value for message: "));
    EXPECT_TRUE(loggedLine("Allocation for serviceName failed for message: "));
}

// The reply is the same false for each operation, so only the log line tells a recognised one from
// an unsupported one.
TEST_F(PRVAccessOperationsTest, TestInternalMatchesByPrefixAndAnswersNoWithoutSync) {
    manager = true;
    struct Case {
        Value operation;
        bool unsupported;
    };
    // "SyncSetAnything" passes because it begins with a known name. "Sync" alone is too short to
    // match one, and a missing or numeric operation is unsupported too.
    const Case cases[] = {{"SyncFull", false},       {"SyncStatus", false},
                          {"SyncSetAnything", false}, {"SyncMemoryPressureCritical", false},
                          {"Sync", true},            {Value(), true},
                          {Value(3), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation.description());
        {
            // The log is shared state guarded by this mutex. It is emptied for each case, or the
            // line from an earlier unsupported operation would be found again.
            std::lock_guard lock(mutex);
            logged.clear();
        }
        Dictionary request{{"function", "PRVTestInternal"}};
        // A null operation stands for a request without the key, not for one that carries a null
        // value.
        if (!c.operation.isNull())
            request["operation"] = c.operation;
        EXPECT_EQ(ask(request), (Dictionary{{"result", false}}));
        EXPECT_EQ(loggedLine("Unsupported internal test operation: "), c.unsupported);
    }
}

} // namespace
