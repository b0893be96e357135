/*
 * Runs PRVAccessRows against a database in a temporary directory, a map-backed registry and
 * process-control lambdas that record calls instead of ending anything. The tests seed rows where
 * they need them, call a reset, termination or pruning method, then compare the recorded
 * terminations and plug-in removals, the rows left and the number of change posts. Counters and
 * recorders live as long as the fixture, so a test that makes several calls must clear them in
 * between.
 */
#include "consent/PRVAccessRows.h"

#include "consent/PRVApplicationRegistry.h"
#include "consent/PRVDatabase.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>

using namespace grantd;

namespace {

class FakeRegistry : public PRVApplicationRegistry {
public:
    std::optional<PRVApplicationProxy> applicationProxyForIdentifier(const std::string& bundleId,
                                                                     bool) const override {
        // A silent registry gives the same nullopt as an unknown id; only registryAnswers() tells
        // the two apart, and pruning depends on that difference.
        auto it = apps.find(bundleId);
        if (!answering || it == apps.end())
            return std::nullopt;
        return it->second;
    }
    bool registryAnswers() const override { return answering; }
    std::map<std::string, PRVApplicationProxy> apps;
    bool answering = true;
};

struct Termination {
    pid_t pid;
    std::string reason;
    bool operator==(const Termination&) const = default;
};

// Two apps: com.a runs as pid 100, com.b does not run; each has one plug-in. com.gone was
// uninstalled.
class PRVAccessRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        registry->apps["com.a"] = {"A", "/apps/A.app", true, {{"com.a.ext", "1"}}, std::nullopt};
        registry->apps["com.b"] = {"B", "/apps/B.app", true, {{"com.b.ext", "2"}}, std::nullopt};
        // The registry still knows this app but has no path for it, so a lookup succeeds. That
        // differs from an id missing from the map, which gives nullopt; pruning must remove both.
        registry->apps["com.gone"] = {"Gone", std::nullopt, false, {}, std::nullopt};
        PRVProcessControl control;
        // Pid 0 stands for "not running", so a change for com.b must record no termination.
        control.processIDForDisplayIdentifier = [](const std::string& id,
                                                   const PRVApplicationRegistry&) {
            return id == "com.a" ? pid_t(100) : pid_t(0);
        };
        // The expectations sit inside the callback, so every termination in any test is checked
        // for the same namespace, code and flags. The reason is copied into a std::string, so the
        // record does not depend on the caller's buffer.
        control.terminateWithReason = [this](pid_t pid, uint32_t ns, uint64_t code,
                                             const char* reason, uint64_t flags) {
            EXPECT_EQ(ns, 11u);
            EXPECT_EQ(code, 0u);
            EXPECT_EQ(flags, 0x81u);
            std::lock_guard lock(mutex);
            terminated.push_back({pid, reason});
            return 0;
        };
        control.removeExternalService = [this](const char* id, const char*,
                                                const std::shared_ptr<platform::dispatch::Queue>&,
                                                std::function<void(int)> done) {
            {
                // The inner block releases the mutex before done runs. std::mutex is not
                // recursive, so a completion that led back into a recorder would otherwise
                // deadlock.
                std::lock_guard lock(mutex);
                removedPlugIns.push_back(id);
            }
            // Completes at once with a nonzero result; reset_access_rows is still expected to
            // return 0.
            done(3);
        };
        rows = std::make_unique<PRVAccessRows>(db, registry, control);
    }

    void exec(const std::string& sql) {
        // A failed ASSERT leaves only this helper, not the calling test, which carries on; the SQL
        // text is printed to identify the statement.
        ASSERT_EQ(db.db_eval(sql.c_str(), nullptr, nullptr, 0), 0) << sql;
    }
    int64_t count(const std::string& sql) {
        // Stays -1 when the query yields no row, a value that count(*) cannot produce.
        int64_t value = -1;
        db.db_eval(sql.c_str(), nullptr,
                   [&](sqlite3_stmt* s) { value = sqlite3_column_int64(s, 0); }, 0);
        return value;
    }

    void addRows() {
        exec("INSERT INTO access VALUES ('kPRVServiceCamera', 'com.a', 0, 1, 1, NULL, NULL), "
             "('kPRVServiceCamera', 'com.b', 0, 0, 1, NULL, NULL), "
             "('kPRVServiceTwitter', 'com.a', 0, 1, 1, NULL, NULL), "
             "('kPRVServiceCamera', '/usr/bin/tool', 1, 1, 1, NULL, NULL)");
        exec("INSERT INTO access_times VALUES ('kPRVServiceCamera', 'com.a', 0, 5, NULL), "
             "('kPRVServiceTwitter', 'com.a', 0, 5, NULL)");
    }

    // Declaration order matters: db takes its path from home and its callback increments posts, so
    // both must be constructed first.
    testsupport::TempDir home{"grantd"};
    std::atomic<int> posts{0};
    PRVDatabase db{home.path() + "/Library/PRV",
                   platform::dispatch::Queue::serial("com.velbin.prv.db_queue"),
                   [this] { ++posts; }};
    std::shared_ptr<FakeRegistry> registry = std::make_shared<FakeRegistry>();
    std::unique_ptr<PRVAccessRows> rows;
    std::mutex mutex;
    std::vector<Termination> terminated;
    std::vector<std::string> removedPlugIns;
};

TEST_F(PRVAccessRowsTest, ResetsEndOnlyBundleClientsOfNonRevocableServices) {
    // The reason names the service whose row changed. Even when all services are reset, com.a is
    // ended once, for the camera, because its Twitter row belongs to a revocable service.
    const Termination cameraA{100, "Access to service kPRVServiceCamera changed."};
    struct Case {
        const char* name;
        const char* service;
        const char* client;
        int clientType;
        std::vector<Termination> terminated;
        std::vector<std::string> plugIns;
        int accessLeft;
        int timesLeft;
    };
    // Expected counts start from the 4 access and 2 time rows of addRows. Resetting the camera for
    // all clients deletes three access rows, the path client's included, and one time row, leaving
    // 1 and 1; client type 5 there shows that the type does not filter when all clients are named.
    const Case cases[] = {
        {"all services, all clients", "kPRVServiceAll", "kPRVClientAll", 0, {cameraA},
         {"com.a.ext", "com.b.ext"}, 0, 0},
        {"all services, one client", "kPRVServiceAll", "com.a", 0, {cameraA}, {"com.a.ext"}, 2, 0},
        {"one service, all clients", "kPRVServiceCamera", "kPRVClientAll", 5, {cameraA},
         {"com.a.ext", "com.b.ext"}, 1, 1},
        {"one service, one client", "kPRVServiceCamera", "com.b", 0, {}, {"com.b.ext"}, 3, 2},
        {"a row that is not there", "kPRVServiceCalendar", "com.a", 0, {}, {}, 4, 2},
        {"a revocable service", "kPRVServiceTwitter", "com.a", 0, {}, {}, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM access");
        exec("DELETE FROM access_times");
        addRows();
        terminated.clear();
        removedPlugIns.clear();
        // Zeroed after seeding, so that only posts made by the reset are counted.
        posts = 0;
        EXPECT_EQ(rows->reset_access_rows(c.service, c.client, c.clientType), 0);
        EXPECT_EQ(terminated, c.terminated);
        EXPECT_EQ(removedPlugIns, c.plugIns);
        EXPECT_EQ(count("SELECT count(*) FROM access"), c.accessLeft);
        EXPECT_EQ(count("SELECT count(*) FROM access_times"), c.timesLeft);
        // One post per reset, whether it deletes four rows or, as in the calendar case, none.
        EXPECT_EQ(posts, 1);
    }
}

TEST_F(PRVAccessRowsTest, TerminatingIgnoresPathClientsAndStillRemovesPlugInsOfIdleApps) {
    rows->terminate_client_for_access_change("kPRVServiceCamera", "/usr/bin/tool", 1);
    rows->terminate_client_for_access_change(nullptr, "com.a", 0);
    rows->terminate_client_for_access_change("kPRVServiceCamera", nullptr, 0);
    EXPECT_TRUE(terminated.empty());
    EXPECT_TRUE(removedPlugIns.empty());
    // No access row is seeded in this test, so the plug-in is found through the registry and not
    // through a stored decision.
    rows->terminate_client_for_access_change("kPRVServiceCamera", "com.b", 0);
    EXPECT_TRUE(terminated.empty());
    EXPECT_EQ(removedPlugIns, std::vector<std::string>{"com.b.ext"});
}

TEST_F(PRVAccessRowsTest, PruningRemovesMissingAppsAndExecutablesOnly) {
    const std::string existing = home.file("tool");
    // The temporary stream closes at the end of this statement, so the file exists before pruning
    // looks for it.
    std::ofstream(existing) << "x";
    const std::string missing = home.file("gone-tool");
    auto insert = [&](const std::string& client, int type) {
        ASSERT_EQ(db.db_eval("INSERT INTO access VALUES ('kPRVServiceCamera', ?, ?, 1, 1, NULL, "
                             "NULL)",
                             [&](sqlite3_stmt* s) {
                                 db.bindText(s, 1, client);
                                 db.bindInt(s, 2, type);
                             },
                             nullptr, 0),
                  0);
    };
    insert("com.a", 0);
    insert("com.gone", 0);
    insert("com.never.registered", 0);
    insert(existing, 1);
    insert(missing, 1);
    // A type 2 client must survive although the part before its colon names an uninstalled app.
    insert("com.gone:9B2E6B9C-3C9B-4F55-8C36-1D2B7E0A4F11", 2);
    exec("INSERT INTO access_times VALUES ('kPRVServiceCamera', 'com.gone', 0, 5, NULL)");
    posts = 0;
    EXPECT_EQ(rows->pruneUninstalledClients(), 0);
    // One post for each client removed: com.gone, com.never.registered and the missing executable.
    // com.a, the existing tool and the type 2 row make up the 3 that stay.
    EXPECT_EQ(posts, 3);
    EXPECT_EQ(count("SELECT count(*) FROM access"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM access WHERE client IN ('com.gone', "
                    "'com.never.registered')"),
              0);
    EXPECT_EQ(count("SELECT count(*) FROM access_times"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM access WHERE client_type = 2"), 1);

    // A registry that cannot be asked prunes no app: only the executable that is gone goes.
    registry->answering = false;
    insert("com.gone", 0);
    insert(missing, 1);
    posts = 0;
    EXPECT_EQ(rows->pruneUninstalledClients(), 0);
    EXPECT_EQ(posts, 1);
    // com.a from the first half and the com.gone row just inserted again.
    EXPECT_EQ(count("SELECT count(*) FROM access WHERE client_type = 0"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM access WHERE client = '" + missing + "'"), 0);
}

} // namespace
