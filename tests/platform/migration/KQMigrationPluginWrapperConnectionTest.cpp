#include "platform/migration/KQMigrationPluginWrapperConnection.h"

#include "platform/migration/KQPluginWrapperProtocol.h"
#include "tests/platform/migration/fixtures/MigrationFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>

namespace {

using platform::migration::KQMigrationPluginWrapperConnection;
namespace pm = platform::migration;

struct Outcome {
    bool success = false;
    std::optional<platform::Error> error;
    int calls = 0;
};

class KQMigrationPluginWrapperConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::makeMigrationDevice(root_); }

    // Runs the bundle, and waits for the completion and for its connection to go.
    Outcome run(const std::string& bundle, const platform::Dictionary& context,
                const std::function<void(KQMigrationPluginWrapperConnection&)>& whileRunning = {}) {
        auto outcome = std::make_shared<Outcome>();
        auto done = std::make_shared<std::promise<void>>();
        {
            auto connection = KQMigrationPluginWrapperConnection::connection();
            connection->resume();
            connection->runPluginAtPath(
                bundle, platform::Value(context),
                [outcome, done](bool success, std::optional<platform::Error> e) {
                    outcome->success = success;
                    outcome->error = std::move(e);
                    if (++outcome->calls == 1)
                        done->set_value();
                });
            if (whileRunning)
                whileRunning(*connection);
            done->get_future().wait();
            EXPECT_EQ(connection->pid(), 0);
            EXPECT_FALSE(connection->sendSignal(SIGKILL));
        }
        return *outcome;
    }

    testsupport::TempDir dir_{"wrapper"};
    std::string root_ = dir_.file("root");
    std::string started_ = dir_.file("started");
};

TEST_F(KQMigrationPluginWrapperConnectionTest, EachWayARunEndsGivesOneCompletion) {
    std::string bundle = testsupport::makePluginBundle("a.migrator", "com.velbin.migration.a");
    std::string unsignedBundle = testsupport::makePluginBundle(
        "u.migrator", "com.velbin.migration.u", testsupport::FixtureLibrary::Unsigned);
    struct Case {
        const char* name;
        std::string bundle;
        platform::Dictionary context;
        bool success;
        std::optional<int64_t> code;
    };
    const Case cases[] = {
        {"yes", bundle, testsupport::fixtureContext("yes", started_), true, std::nullopt},
        {"no", bundle, testsupport::fixtureContext("no", started_), false, std::nullopt},
        {"crash", bundle,
         testsupport::fixtureContext("crash", started_, 1, dir_.file("crash-counter")), false,
         pm::kKQPluginWrapperErrorSignal},
        {"yes, then a non-zero exit", bundle, testsupport::fixtureContext("exit3", started_), false,
         pm::kKQPluginWrapperErrorExitStatus},
        {"closed socket, then yes", bundle, testsupport::fixtureContext("closeSocket", started_),
         false, pm::kKQPluginWrapperErrorNoAnswer},
        // Checked before anything starts.
        {"unsigned library", unsignedBundle, testsupport::fixtureContext("yes"), false,
         pm::kKQPluginWrapperErrorLaunch},
        {"no bundle", dir_.file("missing.migrator"), testsupport::fixtureContext("yes"), false,
         pm::kKQPluginWrapperErrorLaunch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(started_);
        Outcome outcome = run(c.bundle, c.context);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.success, c.success);
        ASSERT_EQ(outcome.error.has_value(), c.code.has_value());
        if (c.code) {
            EXPECT_EQ(outcome.error->domain(), pm::kKQPluginWrapperErrorDomain);
            EXPECT_EQ(outcome.error->code(), *c.code);
        }
        EXPECT_TRUE(testsupport::processIsGone(testsupport::startedPids(started_).first));
    }
}

TEST_F(KQMigrationPluginWrapperConnectionTest, APluginThatForksAndExitsLeavesNoProcess) {
    std::string bundle = testsupport::makePluginBundle("f.migrator", "com.velbin.migration.f");
    Outcome outcome = run(bundle, testsupport::fixtureContext("forkAndExit", started_));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.success);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), pm::kKQPluginWrapperErrorNoAnswer);
    auto [wrapper, child] = testsupport::startedPids(started_);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(
        testsupport::waitUntil([child = child] { return testsupport::processIsGone(child); }));
    EXPECT_TRUE(testsupport::processIsGone(wrapper));
}

TEST_F(KQMigrationPluginWrapperConnectionTest, AWrapperKilledFromOutsideOrSignalledEndsItsRunOnce) {
    std::string bundle = testsupport::makePluginBundle("h.migrator", "com.velbin.migration.h");
    for (bool throughConnection : {false, true}) {
        SCOPED_TRACE(throughConnection ? "through the process descriptor" : "from outside");
        std::filesystem::remove(started_);
        Outcome outcome = run(bundle, testsupport::fixtureContext("hang", started_),
                              [&](KQMigrationPluginWrapperConnection& connection) {
                                  ASSERT_TRUE(testsupport::waitUntil(
                                      [&] { return std::filesystem::exists(started_); }));
                                  pid_t wrapper = testsupport::startedPids(started_).first;
                                  EXPECT_EQ(connection.pid(), wrapper);
                                  if (throughConnection)
                                      EXPECT_TRUE(connection.sendSignal(SIGKILL));
                                  else
                                      ::kill(wrapper, SIGKILL);
                              });
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.success);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code(), pm::kKQPluginWrapperErrorSignal);
    }
}

TEST_F(KQMigrationPluginWrapperConnectionTest, WithoutTheWrapperTheRunFailsAtOnce) {
    std::filesystem::remove(root_ + pm::kKQPluginWrapperPath);
    Outcome outcome = run(dir_.file("any.migrator"), {});
    EXPECT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), pm::kKQPluginWrapperErrorLaunch);
}

} // namespace
