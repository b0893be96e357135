// The registry's store: a knowledge UUID always, a sequence number that grows with every
// change and only then, and an unreadable file rebuilt under a new UUID.
#include "platform/foundation/AtomicFile.h"
#include "platform/workspace/RNKeys.h"
#include "workspace/WSStore.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using platform::Dictionary;
using workspaced::WSStore;
namespace rec = platform::workspace::record;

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
    EXPECT_EQ(store.sequenceNumber(), 2u);
    EXPECT_EQ(platform::getOr<uint64_t>(*store.placeholder("com.example.b"), rec::sequenceNumber, 0), 2u);
    ASSERT_TRUE(store.putProgress("com.example.b", Dictionary{{"installState", int64_t(5)}}));
    EXPECT_EQ(store.sequenceNumber(), 2u) << "progress is no registry change";

    WSStore again(path());
    again.load();
    EXPECT_EQ(again.knowledgeUUID(), uuid);
    EXPECT_EQ(again.sequenceNumber(), 2u);
    ASSERT_NE(again.application("com.example.a"), nullptr);
    ASSERT_NE(again.progress("com.example.b"), nullptr);
    ASSERT_TRUE(again.removePlaceholder("com.example.b"));
    EXPECT_EQ(again.progress("com.example.b"), nullptr);
    EXPECT_EQ(again.sequenceNumber(), 3u);
}

TEST_F(WSStoreTest, AFailedWriteUndoesTheChange) {
    WSStore store(path());
    store.load();
    ASSERT_TRUE(store.putApplication("com.example.a", Dictionary{}));
    // A directory where the file goes: no rename replaces it, whoever writes.
    std::filesystem::remove(path());
    std::filesystem::create_directories(path() + "/in-the-way");
    EXPECT_FALSE(store.putApplication("com.example.b", Dictionary{}));
    EXPECT_FALSE(store.removeApplication("com.example.a"));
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
        WSStore first(path());
        first.load();
        ASSERT_TRUE(platform::writeFileAtomically(path(), c.contents));
        WSStore store(path());
        store.load();
        EXPECT_NE(store.knowledgeUUID(), first.knowledgeUUID());
        EXPECT_EQ(store.sequenceNumber(), 0u);
        EXPECT_TRUE(std::filesystem::exists(path() + ".corrupt"));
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
    EXPECT_NE(store.rebuild(), before);
    EXPECT_NE(store.application("com.example.a"), nullptr);
}

} // namespace
