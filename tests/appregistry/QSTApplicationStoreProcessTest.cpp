// The application store over the running registry: apps installed, changed and removed through
// the daemons become change-log entries stamped with the registry's knowledge.
#include "appregistry/QSTApplicationStore.h"
#include "platform/log/LogSink.h"
#include "platform/log/Logger.h"
#include "platform/workspace/RNKeys.h"
#include "tests/support/WaitUntil.h"
#include "tests/workspace/WorkspaceProcessFixture.h"

#include <atomic>
#include <future>
#include <thread>

namespace appregistry {
namespace {

using Anchor = QSTWorkspaceChangeLogAnchor;
using platform::Dictionary;
using platform::workspace::RNApplicationProxy;
using platform::workspace::RNApplicationWorkspace;
namespace ws = platform::workspace;
namespace rec = platform::workspace::record;
using Ids = std::vector<std::string>;

class StoreEvents : public QSTApplicationStoreObserver {
public:
    void applicationStoreDidChange(QSTApplicationStore&) override { ++changes; }
    void applicationStoreDidReset(QSTApplicationStore&) override { ++resets; }
    std::atomic<int> changes = 0;
    std::atomic<int> resets = 0;
};

struct Entry {
    Ids ids;
    std::vector<platform::kz::KZChangeType> types;
    Anchor anchor;
};

std::shared_ptr<RNApplicationProxy> proxy(Dictionary record) {
    return std::make_shared<RNApplicationProxy>(std::move(record));
}

class QSTApplicationStoreProcessTest : public workspacetest::WorkspaceProcessFixture {
protected:
    static constexpr const char* kApp = "com.example.watchapp";
    static constexpr const char* kPlaceholder = "com.example.last";

    void SetUp() override {
        WorkspaceProcessFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        workspace_ = std::make_unique<RNApplicationWorkspace>();
        store_ = std::make_shared<QSTApplicationStore>(*workspace_);
        store_->addObserver(events_);
        platform::log::setTestSink([this](const platform::log::LogLine& line) {
            std::lock_guard guard(linesLock_);
            if (line.name == "Rosterbook")
                lines_.push_back(line.message);
        });
    }
    void TearDown() override {
        platform::log::setTestSink({});
        store_.reset();
        workspace_.reset();
    }

    std::vector<Entry> entries() {
        std::vector<Entry> out;
        store_->changeLog()->performClientWorkWithBlock([&] {
            for (const auto& entry : store_->changeLog()->entries()) {
                Entry e{{}, {}, entry.anchor()};
                for (const auto& change : entry.changes()) {
                    e.ids.push_back(change->syncId());
                    e.types.push_back(change->changeType());
                }
                out.push_back(std::move(e));
            }
        });
        return out;
    }
    Anchor startAnchor() {
        std::optional<Anchor> start;
        store_->changeLog()->performClientWorkWithBlock(
            [&] { start = store_->changeLog()->startAnchor(); });
        return *start;
    }
    // Entries arrive on the registry's thread, after the daemon has answered the installer.
    void awaitEntries(size_t n) {
        ASSERT_TRUE(testsupport::waitUntil([&] { return entries().size() >= n; }))
            << entries().size();
    }
    platform::Uuid registryUUID() { return *platform::Uuid::parse(knowledgeUUID()); }
    void installPlaceholder(const std::string& id) {
        const std::string item = itemsDirectory() + "/" + id;
        writePlist(item + "/Last.app/Info.plist", {{"BQBundleIdentifier", id}});
        ASSERT_TRUE(
            ok(ask(kInstaller, {"install", item,
                                options({{ws::RNPackageTypeKey, ws::RNPackageTypePlaceholder}})})));
    }
    Ids takeLines() {
        std::lock_guard guard(linesLock_);
        return std::exchange(lines_, {});
    }
    static bool contains(const Ids& lines, const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    std::unique_ptr<RNApplicationWorkspace> workspace_;
    std::shared_ptr<QSTApplicationStore> store_;
    std::shared_ptr<StoreEvents> events_ = std::make_shared<StoreEvents>();
    std::mutex linesLock_;
    Ids lines_;
};

TEST_F(QSTApplicationStoreProcessTest, RegistryChangesBecomeStampedEntries) {
    EXPECT_EQ(startAnchor(), Anchor(registryUUID(), sequence()));
    store_->startObserving();

    ASSERT_TRUE(ok(ask(kInstaller, {"install", makeItem({})})));
    awaitEntries(1);
    const uint64_t installed = sequence();
    std::vector<Entry> got = entries();
    EXPECT_EQ(got[0].ids, Ids{kApp});
    EXPECT_EQ(got[0].types, std::vector{platform::kz::KZChangeType::Add});
    EXPECT_EQ(got[0].anchor, Anchor(registryUUID(), installed));
    EXPECT_EQ(events_->changes, 1);

    // A placeholder has no bundle to build a wrapper from: logged, left out.
    takeLines();
    installPlaceholder(kPlaceholder);
    awaitEntries(2);
    got = entries();
    EXPECT_TRUE(got[1].ids.empty());
    EXPECT_EQ(got[1].anchor, Anchor(registryUUID(), sequence()));
    EXPECT_TRUE(contains(takeLines(), "Got nil application wrapper for <private>"));

    // As the registry reports a state change and an install of records it no longer has.
    const uint64_t now = sequence();
    store_->applicationStateDidChange({proxy({{rec::applicationIdentifier, kPlaceholder}}),
                                       proxy({{rec::applicationIdentifier, kApp}})});
    store_->applicationsDidInstall(
        {proxy({{rec::applicationIdentifier, "com.example.gone"}}), proxy({})});
    awaitEntries(4);
    got = entries();
    EXPECT_EQ(got[2].ids, Ids{kApp}) << "the placeholder's state is not valid";
    EXPECT_EQ(got[2].anchor, Anchor(registryUUID(), now, 1));
    EXPECT_TRUE(got[3].ids.empty());
    EXPECT_EQ(got[3].anchor, Anchor(registryUUID(), now, 2));
    EXPECT_FALSE(contains(takeLines(), "Got nil application wrapper for <private>"));

    ASSERT_TRUE(ok(ask(kInstaller, {"uninstall", kApp})));
    awaitEntries(5);
    got = entries();
    EXPECT_EQ(got[4].ids, Ids{kApp});
    EXPECT_EQ(got[4].types, std::vector{platform::kz::KZChangeType::Delete});
    EXPECT_EQ(got[4].anchor, Anchor(registryUUID(), sequence()));
    EXPECT_EQ(events_->changes, 5);
    EXPECT_EQ(events_->resets, 0);
}

// Each principal object the host makes starts the shared store observing.
TEST_F(QSTApplicationStoreProcessTest, ASecondStartStillMakesOneEntryPerChange) {
    store_->startObserving();
    store_->startObserving();
    ASSERT_TRUE(ok(ask(kInstaller, {"install", makeItem({})})));
    // The store reads the installed bundle when it hears of the install: it must still be there.
    awaitEntries(1);
    ASSERT_TRUE(ok(ask(kInstaller, {"uninstall", kApp})));
    awaitEntries(2);
    std::vector<Entry> got = entries();
    EXPECT_EQ(got[0].types, std::vector{platform::kz::KZChangeType::Add});
    EXPECT_EQ(got[1].types, std::vector{platform::kz::KZChangeType::Delete});
}

TEST_F(QSTApplicationStoreProcessTest, UninstallsOfSeveralAppsAreOneEntryInTheirOrder) {
    store_->applicationsDidUninstall({proxy({{rec::bundleIdentifier, "com.example.b"}}),
                                      proxy({{rec::bundleIdentifier, "com.example.a"}})});
    awaitEntries(1);
    const std::vector<Entry> got = entries();
    EXPECT_EQ(got[0].ids, (Ids{"com.example.b", "com.example.a"}));
    EXPECT_EQ(got[0].types, (std::vector{platform::kz::KZChangeType::Delete,
                                         platform::kz::KZChangeType::Delete}));
    EXPECT_EQ(got[0].anchor, Anchor(registryUUID(), sequence(), 1));
}

TEST_F(QSTApplicationStoreProcessTest, AppsOfTheInternalTypeAreNotSynced) {
    ASSERT_TRUE(ok(ask(kInstaller, {"install", makeItem({})})));
    auto app = workspace_->applicationProxyForIdentifier(kApp);
    ASSERT_TRUE(app);
    Dictionary internal = app->record();
    internal[rec::bundleType] = std::string(ws::RNInternalApplicationType);
    EXPECT_TRUE(store_->canSyncApplicationProxy(*app));
    EXPECT_FALSE(store_->canSyncApplicationProxy(RNApplicationProxy(internal)));
    takeLines();
    platform::log::Logger::setDebugEnabled(true);
    store_->updateApplications({proxy(internal)});
    platform::log::Logger::setDebugEnabled(false);
    awaitEntries(1);
    EXPECT_TRUE(entries()[0].ids.empty());
    EXPECT_TRUE(contains(takeLines(), "Excluding application <private> from syncing"));
}

TEST_F(QSTApplicationStoreProcessTest, AllItemsListsEverySyncableAppAtSubSequenceZero) {
    ASSERT_TRUE(ok(ask(kInstaller, {"install", makeItem({})})));
    installPlaceholder(kPlaceholder);
    store_->applicationsDidUninstall({proxy({{rec::bundleIdentifier, "com.example.a"}})});
    store_->applicationsDidUninstall({proxy({{rec::bundleIdentifier, "com.example.b"}})});
    awaitEntries(2);

    QSTWorkspaceChangeLogResult all = store_->allItems();
    EXPECT_FALSE(all.isTruncated());
    ASSERT_TRUE(all.changes());
    ASSERT_EQ(all.changes()->size(), 1u);
    EXPECT_EQ(all.changes()->front()->syncId(), kApp);
    EXPECT_EQ(all.anchor(), Anchor(registryUUID(), sequence(), 0));
    EXPECT_EQ(entries().size(), 2u) << "the log is left alone";
}

TEST_F(QSTApplicationStoreProcessTest, ARebuiltRegistryStartsTheLogOverAndReportsAReset) {
    store_->startObserving();
    installPlaceholder("com.example.first");
    awaitEntries(1);
    auto rebuilt = ask(kInstaller, {"rebuild"});
    const auto uuid = platform::Uuid::parse(platform::getOr<std::string>(rebuilt, "uuid", ""));
    ASSERT_TRUE(uuid) << platform::Value(rebuilt).description();

    installPlaceholder(kPlaceholder);
    ASSERT_TRUE(testsupport::waitUntil([&] { return events_->resets == 1; }));
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(startAnchor(), Anchor(*uuid, sequence()));
    EXPECT_EQ(store_->rnUUID(), uuid);
    EXPECT_EQ(events_->changes, 1);
}

// A session holding the change log's queue never holds up the registry's callbacks; the sync
// queue's reads and the callbacks run side by side.
TEST_F(QSTApplicationStoreProcessTest, CallbacksNeverWaitForTheChangeLogQueue) {
    std::promise<void> release;
    std::promise<void> held;
    std::thread session([&] {
        store_->changeLog()->performClientWorkWithBlock([&] {
            held.set_value();
            release.get_future().wait();
        });
    });
    held.get_future().wait();
    auto callback = std::async(std::launch::async, [&] {
        store_->applicationsDidUninstall({proxy({{rec::bundleIdentifier, "com.example.a"}})});
    });
    EXPECT_EQ(callback.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    release.set_value();
    session.join();
    awaitEntries(1);

    std::atomic<bool> done = false;
    std::thread reader([&] {
        while (!done) {
            store_->changeLog()->performClientWorkWithBlock([&] {
                (void)store_->changeLog()->changesSinceAnchor(store_->changeLog()->startAnchor());
            });
            (void)store_->allItems();
        }
    });
    for (int i = 0; i < 20; ++i)
        store_->applicationsDidUninstall({proxy({{rec::bundleIdentifier, "com.example.b"}})});
    done = true;
    reader.join();
    awaitEntries(21);
}

} // namespace
} // namespace appregistry
