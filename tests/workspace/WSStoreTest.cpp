// The registry's store: a knowledge UUID always, a sequence number that grows with every
// change and only then, and an unreadable file rebuilt under a new UUID.
#include "workspace/WSStore.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/workspace/RNKeys.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using platform::Dictionary;
using workspaced::WSStore;
namespace rec = platform::workspace::record;

// Runs WSStore against a real file in a temporary directory. Each test opens a store on path(),
// calls load() before any other member, changes it, and checks the answers in memory or through a
// further store loaded from the same file. gtest builds a new fixture for each test, so dir and
// its files are not shared between tests. Stores within a test meet only on disk: in the records
// file, its ".progress" neighbour, and the ".corrupt" file that a rebuild leaves.
class WSStoreTest : public ::testing::Test {
protected:
    std::string path() const { return dir.path() + "/AppRegistry/Registry.plist"; }
    testsupport::TempDir dir{"workspace-store"};
};

TEST_F(WSStoreTest, ChangesGrowTheSequenceAndSurviveAReload) {
    WSStore store(path());
    store.load();
    const platform::Uuid uuid = store.knowledgeUUID();
    ASSERT_TRUE(store.putApplication("com.example.a", Dictionary{{rec::bundleIdentifier, "com.example.a"}}));
    ASSERT_TRUE(store.putPlaceholder("com.example.b", Dictionary{}));
    // Counting starts at 0, so the application is change 1 and the placeholder change 2.
    EXPECT_EQ(store.sequenceNumber(), 2u);
    // The placeholder was put with an empty dictionary: the store itself stamps a record with the
    // number of the change that wrote it.
    EXPECT_EQ(platform::getOr<uint64_t>(*store.placeholder("com.example.b"), rec::sequenceNumber, 0), 2u);
    ASSERT_TRUE(store.putProgress("com.example.b", Dictionary{{"installState", int64_t(5)}}));
    EXPECT_EQ(store.sequenceNumber(), 2u) << "progress is no registry change";

    // Nothing passes from the first store to this one in memory, so what it answers must have been
    // written by the puts above.
    WSStore again(path());
    again.load();
    EXPECT_EQ(again.knowledgeUUID(), uuid);
    EXPECT_EQ(again.sequenceNumber(), 2u);
    ASSERT_NE(again.application("com.example.a"), nullptr);
    ASSERT_NE(again.progress("com.example.b"), nullptr);
    // Removing the placeholder takes its progress along, and both together count as one change,
    // from 2 to 3.
    ASSERT_TRUE(again.removePlaceholder("com.example.b"));
    EXPECT_EQ(again.progress("com.example.b"), nullptr);
    EXPECT_EQ(again.sequenceNumber(), 3u);
}

// Progress changes come many to an install: they write their own small file, not every record.
TEST_F(WSStoreTest, ProgressIsKeptBesideTheRecordsAndOldStoresKeepTheirs) {
    {
        WSStore store(path());
        store.load();
        ASSERT_TRUE(store.putPlaceholder("com.example.b", Dictionary{}));
        // Taken after the placeholder is written, so that the progress put is the one step between
        // the two readings.
        const std::string records = testsupport::readText(path());
        ASSERT_TRUE(
            store.putProgress("com.example.b", Dictionary{{"completedUnitCount", int64_t(7)}}));
        EXPECT_EQ(testsupport::readText(path()), records) << "the records were written again";
    }
    {
        WSStore again(path());
        again.load();
        ASSERT_NE(again.progress("com.example.b"), nullptr);
        EXPECT_EQ(
            platform::getOr<int64_t>(*again.progress("com.example.b"), "completedUnitCount", 0), 7);
        // The third store below shows that the removal reached the progress file too; otherwise
        // the old entry would come back on load.
        ASSERT_TRUE(again.removePlaceholder("com.example.b"));
    }
    WSStore afterRemoval(path());
    afterRemoval.load();
    EXPECT_EQ(afterRemoval.progress("com.example.b"), nullptr);

    // A store written before progress had a file of its own.
    std::filesystem::remove(path() + ".progress");
    // The file needs a valid UUID and both record dictionaries, or load() would take it for
    // unreadable and start over without the progress under test.
    const std::string uuid = platform::Uuid::random().string();
    ASSERT_TRUE(platform::writeFileAtomically(
                    path(), "<plist version=\"1.0\"><dict><key>KnowledgeUUID</key><string>" + uuid +
                                "</string><key>Applications</key><dict/><key>Placeholders</"
                                "key><dict><key>com.example.c</key>"
                                "<dict/></dict><key>Progress</key><dict><key>com.example.c</"
                                "key><dict><key>phase</key>"
                                "<integer>0</integer></dict></dict></dict></plist>")
                    .ok());
    WSStore old(path());
    old.load();
    EXPECT_FALSE(old.startedOverAfterCorruption());
    EXPECT_NE(old.progress("com.example.c"), nullptr);
}

TEST_F(WSStoreTest, AFailedWriteUndoesTheChange) {
    WSStore store(path());
    store.load();
    ASSERT_TRUE(store.putApplication("com.example.a", Dictionary{}));
    // A directory where the file goes: no rename replaces it, whoever writes.
    std::filesystem::remove(path());
    // The child makes the directory non-empty as well, and rename() does not put a file over a
    // directory even for the superuser.
    std::filesystem::create_directories(path() + "/in-the-way");
    EXPECT_FALSE(store.putApplication("com.example.b", Dictionary{}));
    EXPECT_FALSE(store.removeApplication("com.example.a"));
    // The one put that succeeded made this 1. The failed put and the failed removal must each give
    // back the number they would have used.
    EXPECT_EQ(store.sequenceNumber(), 1u);
    EXPECT_EQ(store.application("com.example.b"), nullptr);
    EXPECT_NE(store.application("com.example.a"), nullptr);
}

TEST_F(WSStoreTest, UnreadableStoresAreSetAsideAndRebuiltUnderANewUUID) {
    struct Case {
        const char* name;
        std::string contents;
    } cases[] = {
        {"not a property list", "garbage"},
        {"no UUID", "<plist version=\"1.0\"><dict><key>Applications</key><dict/></dict></plist>"},
        {"a UUID that is none", "<plist version=\"1.0\"><dict><key>KnowledgeUUID</key><string>x</string>"
                                "<key>Applications</key><dict/><key>Placeholders</key><dict/></dict></plist>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass starts from a readable store: after the first pass, this loads what the
        // previous one rebuilt. Its UUID is the one the next rebuild must not reuse.
        WSStore first(path());
        first.load();
        ASSERT_TRUE(platform::writeFileAtomically(path(), c.contents));
        WSStore store(path());
        store.load();
        EXPECT_NE(store.knowledgeUUID(), first.knowledgeUUID());
        EXPECT_EQ(store.sequenceNumber(), 0u);
        EXPECT_TRUE(std::filesystem::exists(path() + ".corrupt"));
        // If load() had made the new UUID in memory alone, this store would meet no readable file
        // and make yet another one.
        WSStore reread(path());
        reread.load();
        EXPECT_EQ(reread.knowledgeUUID(), store.knowledgeUUID()) << "the rebuilt store was written";
    }
}

TEST_F(WSStoreTest, ARebuildKeepsTheRecordsUnderANewUUID) {
    WSStore store(path());
    store.load();
    ASSERT_TRUE(store.putApplication("com.example.a", Dictionary{}));
    const platform::Uuid before = store.knowledgeUUID();
    // The old UUID is copied first, because rebuild() replaces it in the store and returns the new
    // one. Unlike an unreadable file, a rebuild on request loses no application.
    EXPECT_NE(store.rebuild(), before);
    EXPECT_NE(store.application("com.example.a"), nullptr);
}

} // namespace
