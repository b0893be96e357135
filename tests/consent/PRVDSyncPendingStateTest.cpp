// The sync controller's pieces that need no daemon: the retry count and its block, the
// configuration file, the saved pending-state file and the status text.
#include "consent/sync/PRVDSyncConfig.h"
#include "consent/sync/PRVDSyncOverrideAccessAction.h"
#include "consent/sync/PRVDSyncRetry.h"
#include "consent/sync/PRVDSyncSavedState.h"
#include "consent/sync/PRVDSyncStatusText.h"
#include "consent/sync/PRVDSyncUpdateAccessAction.h"
#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <unistd.h>

namespace {

using namespace grantd;
using platform::Dictionary;
using platform::Value;
namespace archiver = platform::archiver;

// --- retries ---

class PRVDSyncRetryTest : public ::testing::Test {
protected:
    void SetUp() override { clock = platform::Clock::installManual(); }
    // One failure: schedules the retry, which counts its runs.
    PRVDSyncRetry::Outcome fail() {
        return retry.schedule(queue, [this](uint64_t) {
            ++runs;
            retry.ran();
        });
    }
    void advance(std::chrono::seconds s) {
        clock->advance(s);
        queue->sync([] {});
    }

    std::unique_ptr<platform::ManualClock> clock;
    std::shared_ptr<platform::dispatch::Queue> queue = platform::dispatch::Queue::serial("retry test");
    PRVDSyncRetry retry;
    std::atomic<int> runs{0};
};

// Five failures are retried, each 60 s after it; the sixth reaches the limit and leaves its
// block unscheduled.
TEST_F(PRVDSyncRetryTest, TheDefaultsRetryFiveTimesSixtySecondsApart) {
    for (int n = 1; n <= 5; ++n) {
        ASSERT_EQ(fail(), PRVDSyncRetry::Outcome::Scheduled) << n;
        advance(std::chrono::seconds(59));
        EXPECT_EQ(runs.load(), n - 1) << n;
        advance(std::chrono::seconds(1));
        EXPECT_EQ(runs.load(), n) << n;
        EXPECT_EQ(retry.block(), nullptr);
    }
    EXPECT_EQ(fail(), PRVDSyncRetry::Outcome::LimitReached);
    EXPECT_EQ(retry.count(), 6u);
    EXPECT_NE(retry.block(), nullptr);
    advance(std::chrono::seconds(600));
    EXPECT_EQ(runs.load(), 5);
    // Each later failure reaches it again at once, until the count goes back to 0.
    EXPECT_EQ(fail(), PRVDSyncRetry::Outcome::LimitReached);
    retry.reset();
    EXPECT_EQ(retry.count(), 0u);
    EXPECT_EQ(retry.block(), nullptr);
    EXPECT_EQ(fail(), PRVDSyncRetry::Outcome::Scheduled);
}

TEST_F(PRVDSyncRetryTest, TheLimitIsComparedBeforeTheCountRises) {
    struct Case {
        uint64_t max;
        int scheduled;
    };
    for (Case c : {Case{0, 0}, Case{2, 2}}) {
        PRVDSyncRetry fresh;
        fresh.setMaxCount(c.max);
        int scheduled = 0;
        while (fresh.schedule(queue, [](uint64_t) {}) == PRVDSyncRetry::Outcome::Scheduled)
            ++scheduled;
        EXPECT_EQ(scheduled, c.scheduled) << c.max;
        EXPECT_EQ(fresh.count(), c.max + 1) << c.max;
    }
}

// A new failure replaces the scheduled block: the old one never runs.
TEST_F(PRVDSyncRetryTest, ACancelledBlockDoesNotRun) {
    ASSERT_EQ(fail(), PRVDSyncRetry::Outcome::Scheduled);
    advance(std::chrono::seconds(30));
    ASSERT_EQ(fail(), PRVDSyncRetry::Outcome::Scheduled);
    advance(std::chrono::seconds(30));
    EXPECT_EQ(runs.load(), 0);
    advance(std::chrono::seconds(30));
    EXPECT_EQ(runs.load(), 1);
    ASSERT_EQ(fail(), PRVDSyncRetry::Outcome::Scheduled);
    retry.cancel();
    advance(std::chrono::seconds(120));
    EXPECT_EQ(runs.load(), 1);
}

TEST_F(PRVDSyncRetryTest, ABlockThatCannotBeMadeIsReported) {
    retry.setBlockFactoryForTesting([](std::function<void()>) { return nullptr; });
    EXPECT_EQ(fail(), PRVDSyncRetry::Outcome::NoBlock);
    EXPECT_EQ(retry.block(), nullptr);
}

// --- configuration ---

class PRVDSyncConfigTest : public ::testing::Test {
protected:
    std::string write(const Value& root) {
        auto status = platform::writePropertyListFile(path, root, platform::PropertyListFormat::Xml, 0644);
        EXPECT_TRUE(status.ok());
        return path;
    }
    testsupport::TempDir home;
    std::string path = home.file("grantd_sync_config.plist");
};

TEST_F(PRVDSyncConfigTest, TheFileSetsOnlyTheKeysItHoldsAsTheyAreSpelt) {
    EXPECT_EQ(PRVDSyncConfig::pathInHome("/h"), "/h/Library/PRV/grantd_sync_config.plist");
    struct Case {
        const char* name;
        Value root;
        PRVDSyncConfig expected;
    };
    const Case cases[] = {
        {"only maxRetry", Value(Dictionary{{"maxRetry", uint64_t(2)}}), {2, 60, 300, 60}},
        {"all four", Value(Dictionary{{"maxRetry", uint64_t(1)}, {"retryInverval", uint64_t(2)},
                                      {"messageTimeout", uint64_t(3)},
                                      {"eventRetryInverval", uint64_t(4)}}),
         {1, 2, 3, 4}},
        {"the right spelling is not read",
         Value(Dictionary{{"retryInterval", uint64_t(1)}, {"eventRetryInterval", uint64_t(1)}}),
         {5, 60, 300, 60}},
        {"not numbers", Value(Dictionary{{"maxRetry", "7"}, {"retryInverval", Value(platform::Array{})},
                                         {"messageTimeout", uint64_t(9)}}),
         {5, 60, 9, 60}},
        {"root not a dictionary", Value(platform::Array{Value(uint64_t(1))}), {5, 60, 300, 60}},
    };
    for (const auto& c : cases) {
        auto got = PRVDSyncConfig::read(write(c.root));
        EXPECT_EQ(got.maxRetryCount, c.expected.maxRetryCount) << c.name;
        EXPECT_EQ(got.retryIntervalSecs, c.expected.retryIntervalSecs) << c.name;
        EXPECT_EQ(got.sessionPerMessageTimeoutSecs, c.expected.sessionPerMessageTimeoutSecs) << c.name;
        EXPECT_EQ(got.eventRetryIntervalSecs, c.expected.eventRetryIntervalSecs) << c.name;
    }
}

TEST_F(PRVDSyncConfigTest, AMissingOrBrokenFileKeepsTheDefaults) {
    auto missing = PRVDSyncConfig::read(home.file("none.plist"));
    EXPECT_EQ(missing.maxRetryCount, 5u);
    std::ofstream(path) << "not a plist at all";
    auto broken = PRVDSyncConfig::read(path);
    EXPECT_EQ(broken.retryIntervalSecs, 60u);
    EXPECT_EQ(broken.sessionPerMessageTimeoutSecs, 300u);
}

// The daemon may run as root over a home another user can write: a link planted in the
// file's place is not followed.
TEST_F(PRVDSyncConfigTest, ALinkInTheConfigsPlaceIsNotFollowed) {
    const std::string elsewhere = home.file("elsewhere.plist");
    ASSERT_TRUE(platform::writePropertyListFile(elsewhere, Value(Dictionary{{"maxRetry", uint64_t(2)}}),
                                                platform::PropertyListFormat::Xml, 0644)
                    .ok());
    ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
    EXPECT_EQ(PRVDSyncConfig::read(path).maxRetryCount, 5u);
}

// --- saved state ---

std::shared_ptr<PRVDSyncUpdateAccessAction> update(const std::string& client, uint32_t status) {
    auto action = std::make_shared<PRVDSyncUpdateAccessAction>("kPRVServiceCamera", std::nullopt,
                                                               client, 0);
    action->setUpdateAccessActionStatus(status);
    action->setSyncChangeType(2);
    return action;
}

TEST(PRVDSyncSavedStateTest, ADeltaKeepsEveryChangeInOrderAndAResetKeepsNone) {
    EXPECT_EQ(PRVDSyncSavedState::pathInStorageRoot("/p/com.velbin.grantd"),
              "/p/com.velbin.grantd/PendedSyncState");
    auto override = std::make_shared<PRVDSyncOverrideAccessAction>("kPRVServiceCamera");
    PRVDSyncSavedState::Changes changes{update("a", 2), override, update("b", 3)};
    auto data = PRVDSyncSavedState::encode(PRVDSyncType::Delta, changes);
    auto delta = PRVDSyncSavedState::decode(data);
    ASSERT_TRUE(delta.ok()) << delta.error().description();
    ASSERT_EQ(delta->kind(), PRVDSyncSavedState::Kind::Delta);
    ASSERT_EQ(delta->changes().size(), 3u);
    for (size_t i = 0; i < changes.size(); ++i)
        EXPECT_EQ(delta->changes()[i]->objectIdentifier(), changes[i]->objectIdentifier()) << i;
    auto first = std::dynamic_pointer_cast<PRVDSyncUpdateAccessAction>(delta->changes()[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->updateAccessActionStatus(), 2u);
    EXPECT_EQ(first->changeType(), platform::kz::KZChangeType::Update);

    for (auto type : {PRVDSyncType::Reset, PRVDSyncType::None}) {
        auto reset = PRVDSyncSavedState::decode(PRVDSyncSavedState::encode(type, changes));
        ASSERT_TRUE(reset.ok());
        EXPECT_EQ(reset->kind(), PRVDSyncSavedState::Kind::Reset);
        EXPECT_TRUE(reset->changes().empty());
    }
}

platform::Data archive(const archiver::ArchivedObject& root) {
    auto data = archiver::JXKeyedArchiver::archivedDataWithRootObject(root);
    return data ? *data : platform::Data();
}

// What the file can hold that is not a usable state: each kind is told apart, and nothing
// but the allowed classes is decoded.
TEST(PRVDSyncSavedStateTest, BadFilesAreToldApart) {
    using Kind = PRVDSyncSavedState::Kind;
    using Entries = archiver::ArchivedObject::Entries;
    struct Case {
        const char* name;
        platform::Data data;
        std::optional<Kind> kind; // none: not decoded
    };
    const Case cases[] = {
        {"delta without changes", archive(Entries{{"SyncType", Value("Delta")}}),
         Kind::DeltaWithoutChanges},
        {"delta with changes that are not a list",
         archive(Entries{{"SyncType", Value("Delta")}, {"SyncChanges", Value("x")}}),
         Kind::DeltaWithoutChanges},
        {"no type", archive(Entries{{"SyncChanges", archiver::ArchivedObject::Items{}}}),
         Kind::NoSyncType},
        {"another type", archive(Entries{{"SyncType", Value("Full")}}), Kind::NoSyncType},
        {"a type that is a number", archive(Entries{{"SyncType", Value(int64_t(2))}}), std::nullopt},
        {"a root that is a list", archive(archiver::ArchivedObject::Items{Value("Reset")}), std::nullopt},
        {"a root that is a string", archive(Value("Reset")), std::nullopt},
        {"bytes that are no archive", platform::Data{'b', 'p', 'l', 'i', 's', 't'}, std::nullopt},
        {"empty", platform::Data{}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = PRVDSyncSavedState::decode(c.data);
        EXPECT_EQ(got.ok(), c.kind.has_value()) << c.name;
        if (got.ok() && c.kind) {
            EXPECT_EQ(got->kind(), *c.kind) << c.name;
        }
    }
}

// --- status text ---

TEST(PRVDSyncStatusTextTest, AnUnpairedControllerWithoutServiceShowsNothingHeld) {
    PRVDSyncStatusText status;
    status.maxRetryCount = 5;
    status.retryIntervalSecs = 60;
    status.sessionPerMessageTimeoutSecs = 300;
    EXPECT_EQ(status.text(),
              "Sync Status:\n"
              "  syncing enabled: No\n"
              "  paired storage root <not paired>\n"
              "  proximity: Not\n"
              "  pendingSync -- type: None, number of pendingDeltaSyncChanges: 0, batching: No\n"
              "  session -- currentSession: <None>, sessionSyncChanges.count: 0, "
              "sessionPendingConfirmationSyncChanges.count:  0, per-message timeout 300 secs.\n"
              "  session -- ShouldCancelWhenActive: No\n"
              "  retry -- current count: 0, max count: 5, interval: 60 secs, retryBlock: 0x0\n"
              "  transaction -- None\n");
}

TEST(PRVDSyncStatusTextTest, AHeldStateShowsItsValues) {
    int block = 0;
    PRVDSyncStatusText status{true, "/pair/com.velbin.grantd", true, PRVDSyncType::Delta, 3, true,
                              "s-1", 2, 1, 30, true, 4, 5, 60, &block, true};
    const std::string text = status.text();
    for (const char* part : {"syncing enabled: Yes\n", "paired storage root /pair/com.velbin.grantd\n",
                             "proximity: In\n", "type: Delta, number of pendingDeltaSyncChanges: 3, batching: Yes\n",
                             "currentSession: s-1, sessionSyncChanges.count: 2, "
                             "sessionPendingConfirmationSyncChanges.count:  1, per-message timeout 30",
                             "ShouldCancelWhenActive: Yes\n", "current count: 4, max count: 5",
                             "transaction -- Aquired\n"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    EXPECT_EQ(text.find("retryBlock: 0x0\n"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
}

TEST(PRVDSyncStatusTextTest, UnknownPendingTypesHaveTheirOwnName) {
    EXPECT_EQ(syncTypeToString(PRVDSyncType(7)), "<Unknown PRVDSyncType>");
}

} // namespace
