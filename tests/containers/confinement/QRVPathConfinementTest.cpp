// Paths chosen by clients, resolved and held to the directory they must stay in.
#include "containers/storage/QRVPathConfinement.h"

#include "tests/containers/storage/StorageFixture.h"

#include <fstream>

namespace {

namespace fs = std::filesystem;
using crated::FileURL;
using crated::QRVConfinedItem;
using crated::QRVPathConfinement;

// Depth counts path components: a name adds one, ".." takes one away, "." and empty components
// change nothing. The floor is the start value, not zero, so "../x" from 5 fails on reaching 4. It
// holds at every step: "a/../../b" from 0 runs 1, 0, -1 and fails, although the last name would
// bring it back to 0. "a/b/../../c" from 3 runs 4, 5, 4, 3, 4 and passes.
TEST(QRVPathConfinementDepthTest, WalksComponentsAndFailsOnlyBelowTheStart) {
    struct Case {
        const char* name;
        std::optional<std::string> path;
        int32_t start;
        bool valid;
        int32_t end;
    };
    const Case cases[] = {
        {"no path", std::nullopt, 0, false, 0},
        {"absolute path counts its names", "/private/var/x", 0, true, 3},
        {"dots and slashes leave the depth", "./a/./b/", 2, true, 4},
        {"climbing below the start", "../x", 5, false, 0},
        {"down and back up to the start", "a/..", 1, true, 1},
        {"passing through the start on the way", "a/../../b", 0, false, 0},
        {"up after going down twice", "a/b/../../c", 3, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No case ends at -100, so a valid path that leaves the out-parameter unwritten fails the
        // comparison.
        int32_t end = -100;
        EXPECT_EQ(QRVPathConfinement::_validateSymlink(c.path, c.start, &end), c.valid);
        if (c.valid) {
            EXPECT_EQ(end, c.end);
        }
        // The end depth is optional: a null pointer must give the same verdict.
        EXPECT_EQ(QRVPathConfinement::_validateSymlink(c.path, c.start, nullptr), c.valid);
    }
}

// A system group container with an outside neighbour, on a restored root.
class QRVPathConfinementTest : public storagetest::StorageFixture {
protected:
    void SetUp() override {
        StorageFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here
        // before the directories are made.
        if (IsSkipped())
            return;
        base = at("/private/var/mobile/Containers/Shared/SystemGroup/G");
        outside = at("/private/var/outside");
        fs::create_directories(base + "/sub/deeper");
        fs::create_directories(outside);
        // The contents differ so that reading a file back tells which side of the boundary it came
        // from.
        write(outside + "/secret", "outside");
        write(base + "/file", "inside");
        write(base + "/sub/file", "inside");
    }

    static void write(const std::string& path, const std::string& content) {
        std::ofstream(path) << content;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void link(const std::string& target, const std::string& at) {
        // The target is stored as written and need not exist; a relative one is resolved from the
        // directory that holds the link.
        fs::create_symlink(target, at);
    }
    FileURL confined(const std::string& child) const {
        return QRVPathConfinement::realPathForURL(FileURL::fileURLWithPath(child),
                                                  FileURL::fileURLWithPath(base, true));
    }
    // Throws when the path does not exist, so expectations for missing items resolve the existing
    // parent and append the rest.
    std::string real(const std::string& path) const { return fs::canonical(path).string(); }

    std::string base;
    std::string outside;
};

TEST_F(QRVPathConfinementTest, ChildrenThatStayInsideResolveToTheirRealPaths) {
    link("sub/file", base + "/to-sub-file");
    link("../file", base + "/sub/up-to-file");
    // From sub, ".." leads to the base, so the target would be inside but does not exist; the
    // expected result is the link's own path, not its target's.
    link("../nothing-yet", base + "/sub/dangling");
    struct Case {
        const char* name;
        std::string child;
        std::string expected;
    };
    const Case cases[] = {
        {"a plain file", base + "/file", real(base + "/file")},
        {"the base itself", base, real(base)},
        {"a relative link to a deeper item", base + "/to-sub-file", real(base + "/sub/file")},
        {"a link one level down climbing back to the base's level", base + "/sub/up-to-file",
         real(base + "/file")},
        {"the last two components missing", base + "/sub/new/name",
         real(base + "/sub") + "/new/name"},
        {"a dangling link resolves as itself", base + "/sub/dangling",
         real(base + "/sub") + "/dangling"},
        {"a base under /private and a child under /var",
         at("/var/mobile/Containers/Shared/SystemGroup/G/file"), real(base + "/file")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(confined(c.child).path(), c.expected);
    }
}

TEST_F(QRVPathConfinementTest, ChildrenThatLeaveAreRefused) {
    link(outside + "/secret", base + "/absolute");
    link("../outside-name", base + "/climbs");
    // Seen from sub, the first ".." reaches the base and the second leaves it; up-to-file in the
    // test above stops after the first and is accepted.
    link("../../x", base + "/sub/climbs-twice");
    // This link's own target is relative and inside; the refusal comes from the next link in the
    // chain, so checking the first alone would not be enough.
    link("absolute", base + "/to-absolute");
    link(outside, base + "/dir-link");
    // There is no slash before the suffix: the directory is GSibling, next to G. A plain
    // string-prefix test against the base would take it for a child.
    fs::create_directories(base + "Sibling");
    write(base + "Sibling/file", "neighbour");
    struct Case {
        const char* name;
        std::string child;
    };
    // The first row would collapse to base/none, which is inside, yet a ".." in the child is
    // refused all the same.
    const Case cases[] = {
        {"a '..' component, though nothing exists", base + "/none/../none"},
        {"a link to an absolute path", base + "/absolute"},
        {"a link directly under the base climbing out", base + "/climbs"},
        {"a link one level down climbing out twice", base + "/sub/climbs-twice"},
        {"a relative link to a link to an absolute path", base + "/to-absolute"},
        {"an item below a directory link that leaves", base + "/dir-link/secret"},
        {"a sibling whose name begins with the base's", base + "Sibling/file"},
        {"a path that is no child", outside + "/secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(confined(c.child).isNull());
    }
    EXPECT_TRUE(QRVPathConfinement::realPathForURL({}, FileURL::fileURLWithPath(base)).isNull());
    EXPECT_TRUE(QRVPathConfinement::realPathForURL(FileURL::fileURLWithPath(base), {}).isNull());
}

TEST_F(QRVPathConfinementTest, RealPathOfWhatExists) {
    EXPECT_TRUE(QRVPathConfinement::_realPathWhatExistsInPath("/").isNull());
    EXPECT_TRUE(QRVPathConfinement::_realPathWhatExistsInPath("relative").isNull());
    EXPECT_EQ(QRVPathConfinement::_realPathWhatExistsInPath(base + "/a/b").path(),
              real(base) + "/a/b");
    const FileURL missing = FileURL::fileURLWithPath(base + "/a/b");
    // The flag decides whether missing trailing components are accepted: the same URL gives null
    // with false and a path with true.
    EXPECT_TRUE(QRVPathConfinement::_realPathForURL(missing, false).isNull());
    EXPECT_EQ(QRVPathConfinement::_realPathForURL(missing, true).path(), real(base) + "/a/b");
}

// The checked item is opened before the act; a link swapped in between the check and the act
// must not carry the act outside.
class QRVConfinedItemTest : public QRVPathConfinementTest {
protected:
    std::optional<QRVConfinedItem> openChecked(const std::string& child) {
        const FileURL realChild = confined(child);
        // ASSERT macros cannot be used in a function that returns a value, so a refusal is only
        // recorded here and callers must test the optional before using it.
        EXPECT_FALSE(realChild.isNull()) << child;
        platform::Error error;
        return QRVConfinedItem::open(FileURL::fileURLWithPath(real(base)), realChild, &error);
    }
    // Moves the checked directory away and leaves a link to the outside in its place.
    void swapInLinkOutside(const std::string& directory) {
        // The rename has to come first, as a link cannot be created over an existing name. The
        // directory lives on under its new name, so a descriptor already open on it still refers
        // to it.
        fs::rename(directory, directory + ".moved");
        link(outside, directory);
    }
};

TEST_F(QRVConfinedItemTest, OpensOnlyItemsStrictlyInsideTheBase) {
    platform::Error error;
    const FileURL realBase = FileURL::fileURLWithPath(real(base));
    // The base is not inside itself: confined() accepts it as a child, open() does not.
    EXPECT_FALSE(QRVConfinedItem::open(realBase, realBase, &error));
    EXPECT_FALSE(
        QRVConfinedItem::open(realBase, FileURL::fileURLWithPath(real(base) + "Sib/file"), &error));
    EXPECT_FALSE(QRVConfinedItem::open(realBase, FileURL::fileURLWithPath(real(outside)), &error));
    auto item =
        QRVConfinedItem::open(realBase, FileURL::fileURLWithPath(real(base + "/sub/file")), &error);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->name(), "file");
    EXPECT_EQ(read(item->urlThroughParent().path()), "inside");
}

TEST_F(QRVConfinedItemTest, LinkSwappedInAfterTheCheckIsNotFollowed) {
    // Swapped before the items are opened: opening fails.
    const FileURL realChild = confined(base + "/sub/file");
    ASSERT_FALSE(realChild.isNull());
    // From here on realChild is a stale result: its sub component has turned from a directory into
    // a link.
    swapInLinkOutside(base + "/sub");
    platform::Error error;
    EXPECT_FALSE(QRVConfinedItem::open(FileURL::fileURLWithPath(real(base)), realChild, &error));
    // Linux answers ENOTDIR for a link opened as a directory without following it.
    EXPECT_TRUE(error.code() == ENOTDIR || error.code() == ELOOP) << error.code();
    EXPECT_EQ(read(outside + "/secret"), "outside");
}

TEST_F(QRVConfinedItemTest, SwapAfterOpeningMovesInsideTheCheckedDirectory) {
    auto source = openChecked(base + "/sub/file");
    // Nothing named secret exists in sub yet; a missing last component can still be opened as a
    // destination. The name matches the outside file, so a move that went by path after the swap
    // would overwrite that file.
    auto destination = openChecked(base + "/sub/secret");
    ASSERT_TRUE(source && destination);
    swapInLinkOutside(base + "/sub");
    platform::Error error;
    ASSERT_TRUE(source->moveTo(*destination, &error)) << error.description();
    EXPECT_EQ(read(outside + "/secret"), "outside");
    EXPECT_FALSE(fs::exists(outside + "/file"));
    EXPECT_EQ(read(base + "/sub.moved/secret"), "inside");
}

TEST_F(QRVConfinedItemTest, DestinationSwappedForALinkIsReplacedNotFollowed) {
    auto source = openChecked(base + "/file");
    auto destination = openChecked(base + "/sub/target");
    ASSERT_TRUE(source && destination);
    // The destination was opened while the name was free; the link takes it only now, before the
    // move.
    link(outside + "/secret", base + "/sub/target");
    platform::Error error;
    ASSERT_TRUE(source->moveTo(*destination, &error)) << error.description();
    EXPECT_EQ(read(outside + "/secret"), "outside");
    // read() follows links, so the content alone could not tell a replaced link from one written
    // through.
    EXPECT_FALSE(fs::is_symlink(base + "/sub/target"));
    EXPECT_EQ(read(base + "/sub/target"), "inside");
}

} // namespace
