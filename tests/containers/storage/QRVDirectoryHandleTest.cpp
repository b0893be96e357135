// Directories made and walked inside a tree its owner may change: a link there, or one swapped
// in between two steps, is never followed.
#include "containers/storage/QRVDirectoryHandle.h"

#include "containers/storage/QRVFileManager.h"
#include "tests/support/TempDir.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace crated {
namespace {

namespace stdfs = std::filesystem;
using platform::Error;

// lstat reports on a link itself and not on its target. The mask drops the file type and keeps the
// permission, set-ID and sticky bits.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Sets up two sibling directories: a container whose owner may change it at will, and an outside
// directory whose one file reveals whether anything reached through a link.
class QRVDirectoryHandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        stdfs::create_directories(container());
        stdfs::create_directories(outside());
        // The temporary stream is closed at the end of this statement, before the mode is set.
        std::ofstream(outside() + "/secret") << "outside";
        ::chmod((outside() + "/secret").c_str(), 0600);
    }
    std::string container() const { return temp_.file("container"); }
    std::string outside() const { return temp_.file("outside"); }
    QRVDirectoryHandle openContainer() {
        Error error;
        auto handle = QRVDirectoryHandle::open(FileURL::fileURLWithPath(container(), true), &error);
        EXPECT_TRUE(handle) << error.description();
        return std::move(*handle);
    }
    // What the owner of the container does: its Library becomes a link to outside.
    void swapLibraryForLink() {
        // Library is renamed, not deleted, so handles already open on it keep working and tests
        // can inspect the result under Library.old.
        stdfs::rename(container() + "/Library", container() + "/Library.old");
        stdfs::create_directory_symlink(outside(), container() + "/Library");
    }
    void expectOutsideUntouched() {
        // The whole listing is compared, so anything created through a link shows up as an extra
        // name. The mode check catches a chmod that went through.
        std::vector<std::string> names;
        for (const auto& entry : stdfs::directory_iterator(outside()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"secret"});
        EXPECT_EQ(modeOf(outside() + "/secret"), 0600u);
    }

private:
    testsupport::TempDir temp_{"directory-handle"};
};

TEST_F(QRVDirectoryHandleTest, MakesEachComponentAndRefusesLinksAndEscapes) {
    QRVDirectoryHandle handle = openContainer();
    Error error;
    auto made = handle.makePath("Library/Caches", 0750, &error);
    ASSERT_TRUE(made) << error.description();
    // 0705 differs from the 0750 used for making the directory, so the next check proves that
    // setMode itself took effect.
    EXPECT_TRUE(made->setMode(0705, &error));
    EXPECT_EQ(modeOf(container() + "/Library/Caches"), 0705u);
    EXPECT_TRUE(stdfs::is_directory(container() + "/Library"));

    stdfs::create_directory_symlink(outside(), container() + "/Linked");
    struct Case {
        const char* name;
        const char* relative;
        int errnum;
    };
    // Links are refused with ELOOP and malformed paths with EINVAL. "Library//Caches" is refused
    // although both directories exist, because the empty component alone makes it invalid.
    const Case cases[] = {
        {"a link as the last component", "Linked", ELOOP},
        {"a link on the way", "Linked/Caches", ELOOP},
        {"climbing out", "../outside", EINVAL},
        {"an empty component", "Library//Caches", EINVAL},
        {"a '..' on the way", "Library/Caches/../x", EINVAL},
    };
    // Making and opening must refuse alike, so each path goes through both, with a separate error
    // object for each result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Error refused;
        EXPECT_FALSE(handle.makePath(c.relative, 0755, &refused));
        EXPECT_EQ(refused.code(), c.errnum) << refused.description();
        Error notOpened;
        EXPECT_FALSE(handle.openPath(c.relative, &notOpened));
        EXPECT_EQ(notOpened.code(), c.errnum) << notOpened.description();
    }
    auto opened = handle.openPath("Library/Caches", &error);
    ASSERT_TRUE(opened) << error.description();
    EXPECT_EQ(opened->path(), container() + "/Library/Caches");
    expectOutsideUntouched();
}

TEST_F(QRVDirectoryHandleTest, LinkSwappedInBetweenStepsIsNotFollowed) {
    QRVDirectoryHandle handle = openContainer();
    Error error;
    auto library = handle.makePath("Library", 0755, &error);
    ASSERT_TRUE(library) << error.description();
    // From here on `library` refers to the directory now called Library.old, while the name
    // Library leads outside.
    swapLibraryForLink();

    // The open library is still the directory that was checked, wherever it now is.
    auto caches = library->makePath("Caches", 0755, &error);
    ASSERT_TRUE(caches) << error.description();
    // Setting the owner to the user and group the process already has needs no special rights.
    EXPECT_TRUE(caches->setOwner(getuid(), getgid(), &error)) << error.description();
    std::string name;
    EXPECT_TRUE(library->makeUniqueChild("assets.", &name, &error)) << error.description();
    EXPECT_TRUE(stdfs::is_directory(container() + "/Library.old/Caches"));
    EXPECT_EQ(modeOf(container() + "/Library.old/" + name), 0700u);
    // "assets." has 7 characters, so a length of 13 leaves 6 for the unique part.
    EXPECT_TRUE(name.starts_with("assets.") && name.size() == 13) << name;

    // Reached afresh, the link is refused.
    Error refused;
    // `handle` is the container itself, so this call looks up the name Library again and meets the
    // link.
    EXPECT_FALSE(handle.makePath("Library/Preferences", 0755, &refused));
    EXPECT_EQ(refused.code(), ELOOP);
    expectOutsideUntouched();
}

// The walk reaches each item through the descriptors it holds: once it is inside Library, the
// owner swapping Library for a link does not carry the rest of the walk outside.
TEST_F(QRVDirectoryHandleTest, LinkSwappedInDuringAWalkIsNotFollowed) {
    stdfs::create_directories(container() + "/Library/Deep");
    std::ofstream(container() + "/Library/Deep/secret") << "inside";
    ::chmod((container() + "/Library/Deep/secret").c_str(), 0600);
    // Outside mirrors the tree in the container. A walk that strayed there would find a file to
    // change, and so could not pass merely because nothing was there.
    stdfs::create_directories(outside() + "/Deep");
    std::ofstream(outside() + "/Deep/secret") << "outside";
    ::chmod((outside() + "/Deep/secret").c_str(), 0600);

    QRVFileManager manager;
    bool swapped = false;
    std::vector<std::string> changed;
    Error error;
    ASSERT_TRUE(manager._traverseDirectory(
        FileURL::fileURLWithPath(container(), true), &error,
        [&](const QRVTraversalEntry& entry, Error*) {
            // FTS_D announces a directory before its contents, so the swap falls after Library was
            // entered and before the file in Deep is reached. It is done once only.
            if (entry.info == FTS_D && entry.name == "Deep" && !swapped) {
                swapLibraryForLink();
                swapped = true;
            }
            // The change goes through `accessPath`, the route the walk provides to the item, while
            // `path` serves only to record which item it was.
            if (entry.info == FTS_F &&
                ::fchmodat(AT_FDCWD, entry.accessPath.c_str(), 0644, AT_SYMLINK_NOFOLLOW) == 0)
                changed.push_back(entry.path);
            return true;
        }))
        << error.description();
    ASSERT_TRUE(swapped);
    // The reported path keeps the name under which the walk came in, although the file now lies
    // under Library.old, where its mode is checked next.
    EXPECT_EQ(changed, std::vector<std::string>{container() + "/Library/Deep/secret"});
    EXPECT_EQ(modeOf(container() + "/Library.old/Deep/secret"), 0644u);
    EXPECT_EQ(modeOf(outside() + "/Deep/secret"), 0600u);
}

// From "/", a link is followed only where nobody but root can have put it.
TEST_F(QRVDirectoryHandleTest, FromTheRootOnlyRootsLinksAreFollowed) {
    stdfs::create_directories(container() + "/Library");
    stdfs::create_directory_symlink(outside(), container() + "/Linked");
    // The link lies beside the container, not in it, so it stays in root's directory when the
    // container is handed to user 501. Links inside the container then count as the user's.
    const std::string rootsLink = container() + ".link";
    stdfs::create_directory_symlink(container(), rootsLink);
    ::chown(container().c_str(), 501, 501);

    // Without `makeMode` the path must already exist; with it, missing directories are made, as
    // Library/New is.
    struct Case {
        const char* name;
        std::string path;
        std::optional<uint32_t> makeMode;
        int errnum;
    };
    const Case cases[] = {
        {"root's link in root's directory", rootsLink + "/Library", std::nullopt, 0},
        {"a directory to make past root's link", rootsLink + "/Library/New", 0755, 0},
        {"a link in the user's directory", container() + "/Linked", std::nullopt, ELOOP},
        {"a link in the user's directory on the way", container() + "/Linked/x", 0755, ELOOP},
        {"a relative path", "Library", std::nullopt, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 0 for each row and must still be 0 after a success.
        int errnum = 0;
        auto handle = QRVDirectoryHandle::openFromRoot(c.path, c.makeMode, &errnum);
        EXPECT_EQ(errnum, c.errnum);
        EXPECT_EQ(bool(handle), c.errnum == 0);
    }
    EXPECT_TRUE(stdfs::is_directory(container() + "/Library/New"));
    int errnum = 0;
    auto library =
        QRVDirectoryHandle::openFromRoot(container() + "/Library", std::nullopt, &errnum);
    ASSERT_TRUE(library);
    // A path formed from an open handle is accepted as well, and "Made" ends up in the directory
    // that the handle holds. `library` has to stay open while this path is in use.
    auto through = QRVDirectoryHandle::openFromRoot(library->pathThroughDescriptor("") + "/Made",
                                                    0755, &errnum);
    ASSERT_TRUE(through) << errnum;
    EXPECT_TRUE(stdfs::is_directory(container() + "/Library/Made"));

    // Making and chowning a user's directory goes no further than the link.
    QRVFileManager manager;
    Error error;
    // The link is tried first on the way to the target and then as the target itself.
    EXPECT_FALSE(manager.createDirectoryAtURLWithOwner(
        FileURL::fileURLWithPath(container() + "/Linked/Caches"), true, 0755, 501, &error));
    EXPECT_EQ(error.code(), ELOOP);
    EXPECT_FALSE(manager.createDirectoryAtURLWithOwner(
        FileURL::fileURLWithPath(container() + "/Linked"), false, 0755, 501, &error));
    expectOutsideUntouched();
    // The helper above looks at names and at the file's mode, not at who owns the directory, so a
    // chown to 501 that passed through the link has to be looked for here.
    struct stat st {};
    ASSERT_EQ(::lstat(outside().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
}

} // namespace
} // namespace crated
