#include "consent/PRVLifecycle.h"

#include "platform/svcmgr/EventStream.h"
#include "tests/consent/PRVOperationFixture.h"

using namespace grantd;
using namespace prvtest;

namespace {

class PRVLifecycleTest : public PRVOperationFixture {
protected:
    void SetUp() override {
        PRVOperationFixture::SetUp();
        std::ofstream(home.file("tool")) << "x";
    }
    // A bundle client installed, one uninstalled, a path present and one gone, a policy client.
    void addClients() {
        exec("DELETE FROM access");
        exec("INSERT INTO access VALUES ('kPRVServiceCamera', 'com.a', 0, 1, 1, NULL, NULL), "
             "('kPRVServiceCamera', 'com.gone', 0, 1, 1, NULL, NULL), "
             "('kPRVServiceCamera', '" + home.file("tool") + "', 1, 1, 1, NULL, NULL), "
             "('kPRVServiceCamera', '" + home.file("gone") + "', 1, 1, 1, NULL, NULL), "
             "('kPRVServiceCamera', 'com.gone.ext:U', 2, 1, 1, NULL, NULL)");
        posts = 0;
    }
    static Dictionary event(const std::string& name) {
        return {{platform::svcmgr::kEventNameKey, name},
                {platform::svcmgr::kEventNotificationKey, name}};
    }

    int exits = 0;
    PRVLifecycle lifecycle{db, rows, nullptr, [this] { ++exits; }};
};

TEST_F(PRVLifecycleTest, OnlyARunOrAnUninstallPrunes) {
    struct Case {
        const char* name;
        std::function<void(PRVLifecycle&)> deliver;
        int64_t left;
    };
    const Case cases[] = {
        {"the check-in state", [](PRVLifecycle& l) { l.handle_cleanup_activity(0); }, 5},
        {"the run state", [](PRVLifecycle& l) { l.handle_cleanup_activity(2); }, 3},
        {"another distributed event",
         [](PRVLifecycle& l) { l.handle_distributed_event(event("Application Installed")); }, 5},
        {"Application Uninstalled",
         [](PRVLifecycle& l) { l.handle_distributed_event(event(kPRVApplicationUninstalledEvent)); },
         3},
        {"applications updated",
         [](PRVLifecycle& l) { l.handle_named_event(event(kPRVApplicationsUpdatedEvent)); }, 5},
        {"Application Uninstalled on the named stream",
         [](PRVLifecycle& l) { l.handle_named_event(event(kPRVApplicationUninstalledEvent)); }, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        addClients();
        c.deliver(lifecycle);
        EXPECT_EQ(count("SELECT count(*) FROM access"), c.left);
        EXPECT_EQ(posts, 5 - c.left);
        EXPECT_EQ(count("SELECT count(*) FROM access WHERE client_type = 2"), 1);
    }
    EXPECT_TRUE(loggedLine("Handling Application Uninstalled event; pruning database."));
    EXPECT_TRUE(loggedLine("Notification event: Dialkit applications updated."));
}

TEST_F(PRVLifecycleTest, ShutdownClosesAfterTheQueuedStatements) {
    exec("DELETE FROM access");
    constexpr int kQueued = 20;
    for (int i = 0; i < kQueued; ++i) {
        db.queue()->async([this, i] {
            std::string sql = "INSERT INTO access VALUES ('kPRVServiceCamera', 'com.q" +
                              std::to_string(i) + "', 0, 1, 1, NULL, NULL)";
            db.db_eval(sql.c_str(), nullptr, nullptr, 1);
        });
    }
    lifecycle.shutdown_when_clean();
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(loggedLine("shutting down grantd..."));
    EXPECT_TRUE(loggedLine("...exiting when clean."));
    // Read from a connection of its own: the daemon's was closed.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.filePath().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT count(*) FROM access", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), kQueued);
    sqlite3_finalize(s);
    sqlite3_close(reader);
    // A request that still arrives opens the database again.
    EXPECT_EQ(count("SELECT count(*) FROM access"), kQueued);
}

} // namespace
