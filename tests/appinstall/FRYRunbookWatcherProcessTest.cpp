// The app-list watcher in this process over the running registry: apps installed and removed
// through the daemons, the registry's notices handed to the watcher as its launch events
// carry them, a fake sync connection in place of the phone.
#include "appinstall/FRYRunbookWatcher.h"

#include "platform/foundation/DevicePath.h"
#include "platform/log/LogSink.h"
#include "tests/workspace/WorkspaceProcessFixture.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using Ids = std::vector<std::string>;

class RecordingSync final : public appinstall::FRYAppListSyncing {
public:
    struct Note {
        Ids added, updated, removed;
    };
    void noteNewApps(const appinstall::FRYProxyList& added, const appinstall::FRYProxyList& updated,
                     const Ids& removed) override {
        std::lock_guard lock(mutex);
        notes.push_back({ids(added), ids(updated), removed});
    }
    void noteDatabaseRebuild() override {
        std::lock_guard lock(mutex);
        ++rebuilds;
    }
    void noteProfileAdded() override {}
    void performPeriodicResync() override {}

    std::mutex mutex;
    std::vector<Note> notes;
    int rebuilds = 0;

private:
    static Ids ids(const appinstall::FRYProxyList& list) {
        Ids out;
        for (auto& proxy : list)
            out.push_back(proxy->bundleIdentifier().value_or(""));
        return out;
    }
};

class FRYRunbookWatcherProcessTest : public workspacetest::WorkspaceProcessFixture {
protected:
    static constexpr const char* kApp = "com.example.watchapp";

    void SetUp() override {
        WorkspaceProcessFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        platform::setDeviceRoot(device.root());
        platform::log::setTestSink([this](const platform::log::LogLine& line) {
            std::lock_guard lock(linesMutex_);
            lines_.push_back(line.message);
        });
    }
    void TearDown() override { platform::log::setTestSink({}); }

    std::string listPath() const { return device.scratch(appinstall::kFRYAvailableAppsFileName); }
    std::shared_ptr<appinstall::FRYRunbookWatcher> start() {
        auto watcher = appinstall::FRYRunbookWatcher::make(
            {appinstall::FRYRunbookRegistry::platformRegistry(), sync_, platform::fs::FileURL::fileURLWithPath(listPath())});
        drain(*watcher);
        return watcher;
    }
    static void drain(appinstall::FRYRunbookWatcher& watcher) { watcher.stateQueue()->sync([] {}); }
    bool logged(const std::string& text) {
        std::lock_guard lock(linesMutex_);
        return std::find(lines_.begin(), lines_.end(), text) != lines_.end();
    }
    Dictionary saved() {
        auto plist = platform::readPropertyListFile(listPath());
        return plist && plist->isDictionary() ? plist->asDictionary() : Dictionary{};
    }
    Dictionary savedList() { return platform::getOr<Dictionary>(saved(), "AppList", Dictionary{}); }
    uint64_t appSequence() { return platform::getOr<uint64_t>(record(kApp), "sequenceNumber", 0); }

    std::shared_ptr<RecordingSync> sync_ = std::make_shared<RecordingSync>();
    std::mutex linesMutex_;
    Ids lines_;
};

TEST_F(FRYRunbookWatcherProcessTest, KeepsTheListInStepWithTheRegistry) {
    ASSERT_TRUE(ok(ask(kInstaller, {"install", makeItem({})})));
    auto watcher = start();
    EXPECT_TRUE(logged("No saved RN state found."));
    EXPECT_EQ(sync_->rebuilds, 1);
    EXPECT_TRUE(sync_->notes.empty());
    EXPECT_EQ(platform::getOr<uint64_t>(saved(), "Version", 0), 2u);
    EXPECT_EQ(platform::getOr<std::string>(saved(), "RNUUID", ""), knowledgeUUID());
    EXPECT_EQ(savedList(), (Dictionary{{kApp, Value(appSequence())}}));

    // Installed again: the registered notice updates the entry.
    ASSERT_TRUE(ok(ask(kInstaller, {"install", makeItem({}, "again")})));
    watcher->applicationInstalledWithUserInfoDictionary({{"isPlaceholder", false}, {"bundleIDs", Array{kApp}}});
    drain(*watcher);
    ASSERT_EQ(sync_->notes.size(), 1u);
    EXPECT_EQ(sync_->notes[0].updated, Ids{kApp});
    EXPECT_EQ(savedList(), (Dictionary{{kApp, Value(appSequence())}}));

    ASSERT_TRUE(ok(ask(kInstaller, {"uninstall", kApp})));
    watcher->applicationUninstalledWithUserInfoDictionary({{"bundleIDs", Array{kApp}}});
    drain(*watcher);
    ASSERT_EQ(sync_->notes.size(), 2u);
    EXPECT_EQ(sync_->notes[1].removed, Ids{kApp});
    EXPECT_EQ(savedList(), Dictionary{});
}

TEST_F(FRYRunbookWatcherProcessTest, NextStartReportsWhatChangedMeanwhile) {
    ASSERT_TRUE(ok(ask(kInstaller, {"install", makeItem({})})));
    start();
    const std::string first = platform::getOr<std::string>(saved(), "RNUUID", "");
    sync_->rebuilds = 0;

    // Unchanged: nobody told.
    start();
    EXPECT_TRUE(logged("RN DB UUID matches; rescanning apps"));
    EXPECT_EQ(sync_->rebuilds, 0);
    EXPECT_TRUE(sync_->notes.empty());

    // Updated while stopped.
    ASSERT_TRUE(ok(ask(kInstaller, {"install", makeItem({}, "again")})));
    start();
    ASSERT_EQ(sync_->notes.size(), 1u);
    EXPECT_EQ(sync_->notes[0].updated, Ids{kApp});
    EXPECT_EQ(savedList(), (Dictionary{{kApp, Value(appSequence())}}));

    // The registry rebuilt under a new UUID: a reunion sync, no per-app notice.
    ASSERT_FALSE(platform::getOr<std::string>(ask(kInstaller, {"rebuild"}), "uuid", "").empty());
    start();
    EXPECT_EQ(sync_->rebuilds, 1);
    EXPECT_EQ(sync_->notes.size(), 1u);
    EXPECT_NE(platform::getOr<std::string>(saved(), "RNUUID", ""), first);
    EXPECT_EQ(platform::getOr<std::string>(saved(), "RNUUID", ""), knowledgeUUID());
}

} // namespace
