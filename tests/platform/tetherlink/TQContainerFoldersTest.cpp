/*
 * Holds six functions that build a folder path from a container and a pairing identifier to the
 * same rules, by running each test over one table of them. Folders must lie inside the container,
 * differ from each other and stay apart between pairings, and bad input must give a null URL.
 */
#include "platform/tetherlink/TQContainerFolders.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace platform;
using namespace platform::tetherlink;
using platform::fs::FileURL;

using FolderFunction = FileURL (*)(const FileURL&, const std::string&);

struct Folder {
    const char* name;
    FolderFunction function;
};

// A folder function is covered by these tests only if it is listed here.
constexpr Folder kFolders[] = {
    {"transferred files", TQTransferredFilesURLInContainer},
    {"session files", TQSessionFilesURLInContainer},
    {"file transfers", TQFileTransfersURLInContainer},
    {"received user info", TQTransferredUserInfoInboxURLInContainer},
    {"user-info transfers", TQUserInfoTransfersInContainer},
    {"application context", TQInboxAppContextFolderURLInContainer},
};

const FileURL kContainer = FileURL::fileURLWithPath("/private/var/mobile/Containers/Data/App/1234/", true);

// The base must have no trailing slash. The check for a slash after the prefix keeps siblings out:
// "/a/bcd" starts with "/a/b" but has a c at that place. "/a/b/" is too short to count.
bool isStrictlyBelow(const std::string& path, const std::string& base) {
    return path.size() > base.size() + 1 && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/';
}

TEST(TQContainerFoldersTest, TheSixFoldersAreDistinctDirectoriesInsideTheContainer) {
    std::set<std::string> seen;
    for (const Folder& f : kFolders) {
        SCOPED_TRACE(f.name);
        FileURL url = f.function(kContainer, "pair-A");
        ASSERT_FALSE(url.isNull());
        EXPECT_TRUE(url.hasDirectoryPath());
        EXPECT_TRUE(isStrictlyBelow(url.path(), kContainer.path()));
        // The insert fails if an earlier function already gave this path.
        EXPECT_TRUE(seen.insert(url.path()).second);
        EXPECT_EQ(f.function(kContainer, "pair-A"), url);
    }
}

TEST(TQContainerFoldersTest, TheFoldersOfTwoPairingIdentifiersStayApart) {
    for (const Folder& f : kFolders) {
        SCOPED_TRACE(f.name);
        const std::string a = f.function(kContainer, "pair-A").path();
        const std::string b = f.function(kContainer, "pair-B").path();
        EXPECT_NE(a, b);
        EXPECT_FALSE(isStrictlyBelow(a, b) || isStrictlyBelow(b, a));
        // Crosses the functions too, 6 times 6 pairs, so no folder of one pairing may contain a
        // folder of the other.
        for (const Folder& other : kFolders)
            EXPECT_FALSE(isStrictlyBelow(other.function(kContainer, "pair-B").path(), a));
    }
}

TEST(TQContainerFoldersTest, APairingIdentifierThatIsNoPlainNameOrANullContainerGivesNoFolder) {
    // The explicit length keeps the zero byte; without it the string would end at "a", which is a
    // plain name.
    const std::string bad[] = {"", ".", "..", "../../../../etc", "a/b", std::string("a\0b", 3)};
    for (const Folder& f : kFolders) {
        SCOPED_TRACE(f.name);
        for (const std::string& pairingID : bad)
            EXPECT_TRUE(f.function(kContainer, pairingID).isNull()) << pairingID;
        EXPECT_TRUE(f.function(FileURL(), "pair-A").isNull());
    }
}

} // namespace
