/*
 * Drives a file manager against real directories, links and extended attributes, and compares both
 * the errors it returns and the state left on disk. The fixture makes one scratch directory for
 * the items and a second one as device root, then starts a kernel for that root. Tests build their
 * input mostly with plain POSIX calls and small helpers, call the manager, and read the outcome
 * back through those helpers, so that a mistake in the manager's own reading cannot hide one in
 * its writing. Later tests cover property list files, including a writer process killed midway,
 * and path strings, which need no fixture.
 */
#include "containers/storage/QRVFileManager.h"

#include "containers/front/QRVError.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/fs/FileFlags.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/fs/Rename.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/containers/QRVLogCapture.h"
#include "tests/containers/storage/ServedKernel.h"
#include "tests/platform/fs/XattrSupport.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Process.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/TempDir.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace crated {
namespace {

using platform::Error;
namespace fs = platform::fs;

// Uses lstat, so a link is described itself and not its target. The zeroed struct gives a failed
// call defined contents: the failure is recorded, and the caller then compares zeros, not stray
// memory.
struct stat statOf(const std::string& path) {
    struct stat st = {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// A dangling link counts as existing, because lstat does not follow it. Any lstat failure reads as
// absent, not just ENOENT.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A file that cannot be opened gives the same empty string as an empty file, so callers compare
// against text that is not empty.
std::string textOf(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary, closed at the end of the statement, so the text is in the file before
// the caller's next line. Opening truncates an existing file and follows a link at the path.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// O_NOFOLLOW refuses a link in the last component instead of answering for its target. A read-only
// open works for directories too, so one helper serves both kinds. The start value -9 is none of
// the class numbers the tests pass, so an unset result cannot look like a match.
int32_t classOf(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW);
    int32_t value = -9;
    EXPECT_EQ(fs::getProtectionClass(fd, &value), 0) << path;
    close(fd);
    return value;
}

// Members are destroyed in reverse order of declaration: the manager goes first, then the kernel,
// then the two directories. Keep the directories declared before the kernel, so that its device
// root outlives it.
class QRVFileManagerTest : public ::testing::Test {
protected:
    // The order matters: the device root is created, then made current, and the kernel starts
    // last. A skip or a failed assertion here keeps the test body from running.
    void SetUp() override {
        if (!fstest::userXattrsSupported(dir_.path()))
            GTEST_SKIP() << "no user extended attributes under " << dir_.path();
        // Fixes the mask so that exact mode checks do not depend on the environment. 022 removes
        // group and other write bits, so modes such as 0755, 0750 and 0711 come out unchanged.
        umask(022);
        // Class changes ask the kernel, which serves a device root.
        ASSERT_TRUE(platform::createFreshDeviceRoot(device_.path()).ok());
        platform::setDeviceRoot(device_.path());
        ASSERT_TRUE(kernel_.start());
    }

    // The directory mark is false by default, even where the name belongs to a directory, so most
    // tests hand the manager URLs that do not say what kind of item they name.
    FileURL url(const std::string& name, bool isDirectory = false) const {
        return FileURL::fileURLWithPath(dir_.file(name), isDirectory);
    }
    std::string path(const std::string& name) const { return dir_.file(name); }

    testsupport::TempDir dir_{"qrvfilemanager"};
    testsupport::TempDir device_{"qrvfilemanager-device"};
    storagetest::ServedKernel kernel_;
    QRVFileManager manager_;
};

// An item that is already a directory is a success with or without intermediates. The mode
// argument is for new directories, so 0700 survives a request for 0755, while class and a non-zero
// owner are applied again.
TEST_F(QRVFileManagerTest, ExistingDirectoryKeepsModeButGetsClassAndOwnerAgain) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give directories away";
    ASSERT_EQ(mkdir(path("existing").c_str(), 0700), 0);
    // The ids differ from each other and from 0 and 501, so a changed owner, a changed group or a
    // swap of the two would show.
    ASSERT_EQ(chown(path("existing").c_str(), 77, 78), 0);
    Error error;

    // Owner 0 leaves owner and group alone; the class is set even so.
    ASSERT_TRUE(manager_.createDirectoryAtURL(url("existing"), true, 0755, 0, 3, &error));
    EXPECT_EQ(statOf(path("existing")).st_uid, 77u);
    EXPECT_EQ(statOf(path("existing")).st_gid, 78u);
    EXPECT_EQ(classOf(path("existing")), 3);

    // The single owner argument sets both ids: 501 goes in, and user and group are both 501
    // afterwards.
    ASSERT_TRUE(manager_.createDirectoryAtURL(url("existing"), false, 0755, 501, 4, &error));
    struct stat st = statOf(path("existing"));
    // The mask 07777 drops the file type bits and keeps permissions, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, 501u);
    EXPECT_EQ(st.st_gid, 501u);
    EXPECT_EQ(classOf(path("existing")), 4);
}

TEST_F(QRVFileManagerTest, NewDirectoriesGetTheModeAndNoClassUnlessAsked) {
    // Neither a nor a/b exists yet, so one call makes both, and the parent must get the requested
    // 0711 as well as the leaf.
    ASSERT_TRUE(manager_.createDirectoryAtURL(url("a/b"), true, 0711, nullptr));
    EXPECT_EQ(statOf(path("a")).st_mode & 07777, 0711u);
    EXPECT_EQ(statOf(path("a/b")).st_mode & 07777, 0711u);
    EXPECT_EQ(classOf(path("a/b")), fs::kProtectionClassNone);
    ASSERT_TRUE(manager_.createDirectoryAtURLWithClass(url("c"), false, 0700, 0, nullptr));
    EXPECT_EQ(statOf(path("c")).st_mode & 07777, 0700u);
    // With a size of 0 lgetxattr copies nothing and returns the length of the value, so 1 means
    // the attribute is there and holds one byte.
    EXPECT_EQ(lgetxattr(path("c").c_str(), fs::kProtectionClassAttribute, nullptr, 0), 1);
}

// The rows fail at successive stages: making a single directory, making a path, opening the
// result, and setting the class. The description names the stage, so a failure at the wrong one is
// caught even when the errno agrees, as with the two ENOTDIR rows.
TEST_F(QRVFileManagerTest, DirectoryFailures) {
    writeText(path("file"), "x");
    mkdir(path("real").c_str(), 0755);
    symlink(path("real").c_str(), path("link").c_str());
    struct Case {
        const char* name;
        bool intermediates;
        int32_t protectionClass;
        int code;
        // Just the start of the message; the system's error text follows it and is not compared.
        std::string description;
    } cases[] = {
        {"missing/child", false, -1, ENOENT, "mkdir of " + path("missing/child") + " failed: "},
        {"file/child", true, -1, ENOTDIR, "mkpath_np of " + path("file/child") + " failed: "},
        // O_DIRECTORY with O_NOFOLLOW answers ENOTDIR for a link.
        {"link", false, 3, ENOTDIR, "opendir of " + path("link") + " failed: "},
        {"real", false, 9, EINVAL, "Failed to setclass(9) on directory " + path("real") + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Error error;
        EXPECT_FALSE(manager_.createDirectoryAtURL(url(c.name), c.intermediates, 0755, 0,
                                                   c.protectionClass, &error));
        EXPECT_EQ(error.domain(), platform::kPOSIXErrorDomain);
        EXPECT_EQ(error.code(), c.code);
        // rfind with position 0 can match at the very start or not at all, which makes it a
        // starts-with test.
        EXPECT_EQ(error.localizedDescription().rfind(c.description, 0), 0u)
            << error.localizedDescription();
    }
    EXPECT_EQ(classOf(path("real")), fs::kProtectionClassNone); // the link was not followed
}

TEST_F(QRVFileManagerTest, TemporaryDirectoryIsPrivateAndUnique) {
    FileURL first = manager_.createTemporaryDirectoryInDirectoryURL(url("", true), nullptr);
    FileURL second = manager_.createTemporaryDirectoryInDirectoryURL(url("", true), "dr.", nullptr);
    // Stops here on a null URL, since the checks below read the path and the last component of
    // both.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first.lastPathComponent().rfind("temp.", 0), 0u);
    // Five characters of "temp." plus six more make 11.
    EXPECT_EQ(first.lastPathComponent().size(), 11u);
    EXPECT_EQ(second.lastPathComponent().rfind("dr.", 0), 0u);
    EXPECT_EQ(statOf(first.path()).st_mode & 07777, 0700u);
    Error error;
    // The parent is not created on demand: a missing one gives ENOENT and a null URL.
    EXPECT_FALSE(manager_.createTemporaryDirectoryInDirectoryURL(url("missing"), &error));
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_NE(error.localizedDescription().find("Failed to create temp dir at path "),
              std::string::npos);
}

TEST_F(QRVFileManagerTest, ListingSkipsDotNamesAndMarksDirectories) {
    mkdir(path("list").c_str(), 0755);
    mkdir(path("list/dir").c_str(), 0755);
    writeText(path("list/file"), "x");
    writeText(path("list/.com.velbin.hull_keeper.metadata.plist"), "x");
    // A hidden directory stands beside the hidden file, so the skip must depend on the leading dot
    // and not on the kind of item.
    mkdir(path("list/.hidden").c_str(), 0755);
    auto urls = manager_.urlsForItemsInDirectoryAtURL(url("list"), nullptr);
    ASSERT_TRUE(urls);
    std::map<std::string, bool> seen;
    for (const FileURL& entry : *urls)
        seen[entry.lastPathComponent()] = entry.hasDirectoryPath();
    // Comparing whole maps also catches an extra entry, such as a dot name, and the sorted keys
    // make the directory's own order irrelevant. The URL passed in had no directory mark for dir,
    // so true comes from what is on disk.
    EXPECT_EQ(seen, (std::map<std::string, bool>{{"dir", true}, {"file", false}}));

    Error error;
    EXPECT_FALSE(manager_.urlsForItemsInDirectoryAtURL(url("gone"), &error));
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_EQ(error.localizedDescription(),
              "_IterateDirectory for " + path("gone") + " returned No such file or directory");
}

TEST_F(QRVFileManagerTest, RemovalClearsTheImmutableFlagAndToleratesMissingItems) {
    // The capture has to exist before the removal, because the test looks for a message logged
    // while the tree is being removed.
    cratedtest::QRVLogCapture log;
    mkdir(path("tree").c_str(), 0755);
    mkdir(path("tree/sub").c_str(), 0755);
    writeText(path("tree/sub/locked"), "x");
    // An immutable file cannot be unlinked, so the removal must clear the flag on this nested file
    // before the tree can go.
    ASSERT_EQ(fs::lchflags(path("tree/sub/locked").c_str(), fs::kUFImmutable), 0);

    Error error;
    EXPECT_TRUE(manager_.removeItemAtURL(url("tree"), &error)) << error.description();
    EXPECT_FALSE(exists(path("tree")));
    EXPECT_TRUE(log.contains("Unset UF_IMMUTABLE on " + path("tree/sub/locked"))) << log.text();
    // The tree is already gone here, and a missing item counts as removed. A null URL, tried next,
    // is an error all the same.
    EXPECT_TRUE(manager_.removeItemAtURL(url("tree"), &error));

    EXPECT_FALSE(manager_.removeItemAtURL(FileURL(), &error));
    EXPECT_EQ(error.code(), 14);
    EXPECT_EQ(error.localizedDescription(), "nil url passed to -removeItemAtURL:error:");
}

// In contrast to the immutable file above, the flag on a directory is not cleared. Trying to
// remove tree while dir is still in it would give ENOTEMPTY, so EPERM shows that the earlier error
// is the one reported. The message names the item passed in, tree, and not dir.
TEST_F(QRVFileManagerTest, RemovalFailureReportsTheFirstError) {
    mkdir(path("tree").c_str(), 0755);
    mkdir(path("tree/dir").c_str(), 0755);
    ASSERT_EQ(fs::lchflags(path("tree/dir").c_str(), fs::kUFImmutable), 0);
    Error error;
    EXPECT_FALSE(manager_.removeItemAtURL(url("tree"), &error));
    EXPECT_EQ(error.code(), EPERM); // an immutable directory cannot be unlinked
    EXPECT_EQ(error.localizedDescription(),
              "removefile of " + path("tree") + " failed: Operation not permitted");
}

// The IfExists forms turn a missing source into success and create nothing at the destination. The
// plain forms report it as ENOENT, which is 2.
TEST_F(QRVFileManagerTest, MissingSources) {
    Error error;
    EXPECT_TRUE(manager_.moveItemIfExistsAtURL(url("none"), url("to"), &error));
    EXPECT_TRUE(manager_.copyItemIfExistsAtURL(url("none"), url("to"), &error));
    EXPECT_FALSE(exists(path("to")));
    EXPECT_FALSE(manager_.moveItemAtURL(url("none"), url("to"), &error));
    EXPECT_EQ(error.code(), 2);
    EXPECT_EQ(error.localizedDescription(), "rename of " + path("none") + " to " + path("to") +
                                                " failed: No such file or directory");
    EXPECT_FALSE(manager_.copyItemAtURL(url("none"), url("to"), &error));
    EXPECT_EQ(error.code(), 2);
}

// The destination exists beforehand and is replaced without an error, as rename does. The null
// error pointer shows that callers may decline the details.
TEST_F(QRVFileManagerTest, MoveReplacesADestinationFile) {
    writeText(path("new"), "new");
    writeText(path("old"), "old");
    ASSERT_TRUE(manager_.moveItemAtURL(url("new"), url("old"), nullptr));
    EXPECT_EQ(textOf(path("old")), "new");
    EXPECT_FALSE(exists(path("new")));
}

// A tree to move: a file with a class and a link, so the copy fallback must keep both.
void makeMoveSource(const std::string& root) {
    // 0750 differs from the 0755 the tests use elsewhere, so a copy that makes the root with a
    // usual mode is noticed.
    mkdir(root.c_str(), 0750);
    writeText(root + "/data", "payload");
    int fd = open((root + "/data").c_str(), O_RDONLY);
    fs::setProtectionClass(fd, fs::kProtectionClassC);
    close(fd);
    // The target is relative, so the link still leads to data once the whole tree has moved.
    symlink("data", (root + "/link").c_str());
}

// Checks both halves of a move: the source is gone, and content, class, link and root mode have
// arrived. The link is examined with lstat, so a copy that replaced it by the file's content would
// fail.
void expectMovedTree(const std::string& from, const std::string& to) {
    EXPECT_FALSE(exists(from));
    EXPECT_EQ(textOf(to + "/data"), "payload");
    EXPECT_EQ(classOf(to + "/data"), fs::kProtectionClassC);
    EXPECT_TRUE(S_ISLNK(statOf(to + "/link").st_mode));
    EXPECT_EQ(statOf(to).st_mode & 07777, 0750u);
}

TEST_F(QRVFileManagerTest, MoveAcrossVolumesCopiesThenRemovesTheSource) {
    makeMoveSource(path("src"));
    // Makes rename report EXDEV although both paths lie in the same scratch directory, so the copy
    // fallback also runs on a machine with a single file system.
    ASSERT_TRUE(platform::simkernel::armFault(fs::kRenameFault, EXDEV).ok());
    Error error;
    ASSERT_TRUE(manager_.moveItemAtURL(url("src"), url("dst"), &error)) << error.description();
    expectMovedTree(path("src"), path("dst"));
}

// A directory on /dev/shm, gone with the object.
struct ShmDir {
    // mkdtemp rewrites the X characters in place, hence the writable array and not a string
    // literal. On failure path stays empty, and users must test for that.
    ShmDir() {
        char pattern[] = "/dev/shm/qrvmove.XXXXXX";
        if (mkdtemp(pattern))
            path = pattern;
    }
    ~ShmDir() {
        // The error_code overload reports failures through ec, so a failed clean-up does not throw
        // out of the destructor.
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

TEST_F(QRVFileManagerTest, MoveToAnotherFileSystem) {
    ShmDir other;
    struct stat there;
    // The order of the tests matters: there is filled in by stat before its st_dev is read. Equal
    // device numbers would let a plain rename succeed, and the copy would go untested, so that
    // case is skipped.
    if (other.path.empty() || stat(other.path.c_str(), &there) != 0 ||
        there.st_dev == statOf(dir_.path()).st_dev || !fstest::userXattrsSupported(other.path))
        GTEST_SKIP() << "no second file system with user extended attributes at /dev/shm";
    makeMoveSource(path("src"));
    std::string destination = other.path + "/dst";
    Error error;
    ASSERT_TRUE(manager_.moveItemAtURL(url("src"), FileURL::fileURLWithPath(destination), &error))
        << error.description();
    expectMovedTree(path("src"), destination);
}

// Sums allocated blocks, not lengths, and counts an inode once however many names it has. Here
// block and twin share one inode, so they add 4096 and not 8192.
TEST_F(QRVFileManagerTest, DiskUsageCountsHardLinksOnceAndDirectoriesNever) {
    mkdir(path("usage").c_str(), 0755);
    mkdir(path("usage/deep").c_str(), 0755);
    mkdir(path("usage/empty").c_str(), 0755);
    writeText(path("usage/deep/block"), std::string(4096, 'x'));
    ASSERT_EQ(link(path("usage/deep/block").c_str(), path("usage/twin").c_str()), 0);
    writeText(path("usage/deep/small"), "abc");
    // st_blocks is in units of 512 bytes whatever the file system's own block size: 8 units make
    // the 4096 asserted below.
    uint64_t block = uint64_t(statOf(path("usage/deep/block")).st_blocks) * 512;
    uint64_t small = uint64_t(statOf(path("usage/deep/small")).st_blocks) * 512;
    ASSERT_EQ(block, 4096u);
    EXPECT_EQ(manager_.diskUsageForURL(url("usage")), block + small);
    // Directories add nothing for themselves, so an empty one gives 0. A missing item and a null
    // URL give 0 too, so a caller cannot tell these cases apart by the result.
    EXPECT_EQ(manager_.diskUsageForURL(url("usage/empty")), 0u);
    EXPECT_EQ(manager_.diskUsageForURL(url("missing")), 0u);
    EXPECT_EQ(manager_.diskUsageForURL(FileURL()), 0u);
}

// The two questions have three outcomes between them: present, absent, and undecided, where both
// answer false. A caller must therefore not replace one with the negation of the other.
TEST_F(QRVFileManagerTest, ExistenceTestsAreNotNegations) {
    writeText(path("file"), "x");
    symlink(path("nowhere").c_str(), path("dangling").c_str());
    struct Case {
        std::string name;
        bool exists;
        bool doesNotExist;
    } cases[] = {{"file", true, false},
                 {"dangling", true, false}, // the link itself is there
                 {"missing", false, true},
                 {"file/below", false, false}}; // ENOTDIR: neither can be said
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(manager_.itemExistsAtURL(url(c.name)), c.exists);
        EXPECT_EQ(manager_.itemDoesNotExistAtURL(url(c.name)), c.doesNotExist);
    }
}

// The predicate is given the current class and decides whether the change goes ahead. A refusal
// counts as success and leaves the class alone: 2 is set, refuse sees 2 and the request for 4 has
// no effect, then the predicate that accepts 2 lets 4 through.
TEST_F(QRVFileManagerTest, ProtectionClassWithPredicate) {
    writeText(path("file"), "x");
    // -5 is not a class set here, so seen becomes 2 only if the predicate really ran.
    int32_t seen = -5;
    auto refuse = [&](int32_t current) {
        seen = current;
        return false;
    };
    ASSERT_TRUE(manager_.setDataProtectionClassOfItemAtURL(url("file"), 2, nullptr, nullptr));
    EXPECT_TRUE(manager_.setDataProtectionClassOfItemAtURL(url("file"), 4, refuse, nullptr));
    EXPECT_EQ(seen, 2);
    int32_t current = 0;
    ASSERT_TRUE(manager_.dataProtectionClassOfItemAtURL(url("file"), &current, nullptr));
    EXPECT_EQ(current, 2);
    ASSERT_TRUE(manager_.setDataProtectionClassOfItemAtURL(
        url("file"), 4, [](int32_t c) { return c == 2; }, nullptr));
    EXPECT_EQ(classOf(path("file")), 4);

    Error error;
    EXPECT_FALSE(manager_.dataProtectionClassOfItemAtURL(url("missing"), &current, &error));
    EXPECT_EQ(error.localizedDescription(),
              "Failed to open " + path("missing") + " : No such file or directory");
}

TEST_F(QRVFileManagerTest, ProtectionClassRefusedWhileLocked) {
    writeText(path("file"), "x");
    ASSERT_TRUE(manager_.setDataProtectionClassOfItemAtURL(url("file"), 1, nullptr, nullptr));
    // Locked after the file has been given class 1, so the first change succeeds and the second,
    // from 1 to 3, meets the lock.
    storagetest::ServedKernel::setLocked(true);
    Error error;
    EXPECT_FALSE(manager_.setDataProtectionClassOfItemAtURL(url("file"), 3, nullptr, &error));
    EXPECT_EQ(error.code(), EPERM);
    EXPECT_EQ(error.localizedDescription(),
              "Failed to setclass(3) on file " + path("file") + ": Operation not permitted");
}

TEST_F(QRVFileManagerTest, TraversalOrderStopAndErrors) {
    mkdir(path("walk").c_str(), 0755);
    writeText(path("walk/file"), "x");
    // Points at the root directory, so a traversal that followed it would deliver far more than
    // the four entries expected.
    symlink("/", path("walk/root-link").c_str());
    std::vector<std::pair<std::string, int>> entries;
    ASSERT_TRUE(manager_._traverseDirectory(url("walk"), nullptr,
                                            [&](const QRVTraversalEntry& e, Error*) {
                                                entries.emplace_back(e.name, e.info);
                                                return true;
                                            }));
    // walk comes twice, before and after its contents, with file and root-link between them. The
    // order of those two is left to the file system, so just the first and last entries are
    // compared.
    ASSERT_EQ(entries.size(), 4u); // the link is reported, never followed
    EXPECT_EQ(entries.front(), std::make_pair(std::string("walk"), int(FTS_D)));
    EXPECT_EQ(entries.back(), std::make_pair(std::string("walk"), int(FTS_DP)));

    Error error;
    int calls = 0;
    // A callback that returns false ends the traversal at once, hence one call, and the error it
    // stored reaches the caller unchanged.
    EXPECT_FALSE(manager_._traverseDirectory(url("walk"), &error,
                                             [&](const QRVTraversalEntry&, Error* e) {
                                                 ++calls;
                                                 *e = Error(kQRVErrorDomain, 29);
                                                 return false;
                                             }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(error.code(), 29);

    // The callback would accept anything, so the failure for a missing start path comes from the
    // traversal itself.
    EXPECT_FALSE(manager_._traverseDirectory(
        url("missing"), &error, [](const QRVTraversalEntry&, Error*) { return true; }));
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_EQ(error.localizedDescription(),
              "Error for path " + path("missing") + ": No such file or directory");
}

TEST_F(QRVFileManagerTest, PropertyListFilesByURL) {
    platform::Dictionary dictionary{{"Identifier", platform::Value("com.x")}};
    ASSERT_TRUE(
        QRV_writeToURL(dictionary, url("m.plist"), kQRVDataWritingFileProtectionNone, nullptr));
    // Asking for no file protection still stores a class on the file, class D.
    EXPECT_EQ(classOf(path("m.plist")), fs::kProtectionClassD);
    auto read = QRV_dictionaryWithContentsOfURL(url("m.plist"), 0, nullptr);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, dictionary);

    // Well-formed, but the top element is an array. That is an error of the Foundation domain,
    // while a missing file keeps its errno.
    writeText(path("array.plist"), "<plist><array/></plist>");
    Error error;
    EXPECT_FALSE(QRV_dictionaryWithContentsOfURL(url("array.plist"), 0, &error));
    EXPECT_EQ(error.domain(), kQRVFoundationErrorDomain);
    EXPECT_EQ(error.code(), 2048);
    EXPECT_FALSE(QRV_dictionaryWithContentsOfURL(url("missing.plist"), 0, &error));
    EXPECT_EQ(error.code(), ENOENT);
}

// A staging name someone else prepared (a link to a file of theirs, or a stale file) is
// replaced, never written through.
TEST_F(QRVFileManagerTest, PropertyListWriteNeverFollowsALinkAtTheName) {
    writeText(path("victim"), "untouched");
    symlink(path("victim").c_str(), path("staging.plist").c_str());
    writeText(path("stale.plist"), "stale");
    platform::Dictionary dictionary{{"k", platform::Value(1)}};
    for (const char* name : {"staging.plist", "stale.plist"}) {
        SCOPED_TRACE(name);
        Error error;
        ASSERT_TRUE(QRV_writeToURL(dictionary, url(name), 0, &error)) << error.description();
        // statOf does not follow links, so this fails if the link is still there and the data went
        // through it.
        EXPECT_TRUE(S_ISREG(statOf(path(name)).st_mode));
        EXPECT_EQ(*QRV_dictionaryWithContentsOfURL(url(name), 0, nullptr), dictionary);
    }
    EXPECT_EQ(textOf(path("victim")), "untouched");

    // Reading refuses a link as well. No m.plist exists in this test, so ELOOP in place of ENOENT
    // shows that the link itself was rejected before its target mattered.
    symlink(path("m.plist").c_str(), path("read-link.plist").c_str());
    Error error;
    EXPECT_FALSE(QRV_dictionaryWithContentsOfURL(url("read-link.plist"), 0, &error));
    EXPECT_EQ(error.code(), ELOOP);
}

// A writer killed after any step of an atomic write leaves the old record or the new one, whole
// and still unprotected; never a part of either, never an empty file.
TEST_F(QRVFileManagerTest, AtomicWriteKilledAtEachStepLeavesTheOldOrTheNewFile) {
    using platform::AtomicWriteStep;
    const platform::Dictionary before{{"LastBuildInfo", platform::Value("old")}};
    // What crated_write_step writes.
    platform::Dictionary after{{"LastBuildInfo", platform::Value("new")}};
    // Makes the new record far larger than the old one, so that a partly written file could not
    // pass for either.
    after["padding"] = platform::Value(std::string(200000, 'x'));
    struct Row {
        AtomicWriteStep killedAfter;
        bool newFileExpected;
    };
    // The rename is the point of change: a writer killed at one of the four steps before it leaves
    // the old record under the name, and one killed after it leaves the new.
    constexpr Row kRows[] = {{AtomicWriteStep::TemporaryCreated, false},
                             {AtomicWriteStep::Written, false},
                             {AtomicWriteStep::Prepared, false},
                             {AtomicWriteStep::Synced, false},
                             {AtomicWriteStep::Renamed, true}};
    QRVFileManager::defaultManager();
    for (const Row& row : kRows) {
        SCOPED_TRACE(int(row.killedAfter));
        // Puts the old record back for each row, so that a row does not depend on what the
        // previous writer left behind.
        ASSERT_TRUE(QRV_writeToURL(before, url("status.plist"), kQRVAtomicUnprotectedWrite, nullptr));
        // A writer of its own: a forked child would share this process's kernel connection
        // and could inherit a lock another thread held at the fork.
        testsupport::Process::Launch launch;
        launch.argv = {
            testsupport::builtProgram("tests/containers/storage/clients/crated_write_step"),
            device_.path(), path("status.plist"), std::to_string(int(row.killedAfter))};
        launch.env = testsupport::environmentWith({});
        launch.stdoutPath = path("writer.log");
        auto writer = testsupport::Process::start(launch);
        ASSERT_TRUE(writer.ok()) << writer.error().description();
        // An empty result means the writer was still running after 15 seconds. Its thread states
        // are then printed, to show where it hangs.
        const std::optional<int> status = (*writer)->wait(std::chrono::seconds(15));
        ASSERT_TRUE(status) << "the writer did not end; its threads:\n"
                            << testsupport::threadStates((*writer)->pid());
        // A death by signal is reported as 128 plus the signal number, here 128 + 9 = 137. A
        // writer that finished or failed by itself would have another status, and the row would
        // prove nothing about the step.
        ASSERT_EQ(*status, 128 + SIGKILL) << testsupport::readText(path("writer.log"));
        Error error;
        auto read = QRV_dictionaryWithContentsOfURL(url("status.plist"), 0, &error);
        ASSERT_TRUE(read) << error.description();
        EXPECT_EQ(*read, row.newFileExpected ? after : before);
        EXPECT_EQ(classOf(path("status.plist")), fs::kProtectionClassD);
    }
}

// A look-up that found nothing hands over a null URL; every operation fails cleanly on it.
TEST_F(QRVFileManagerTest, NullURLsFailWithoutTouchingAnything) {
    FileURL none;
    Error error;
    int32_t protectionClass = 0;
    EXPECT_FALSE(manager_.createDirectoryAtURL(none, true, 0755, 501, 4, &error));
    EXPECT_FALSE(manager_.urlsForItemsInDirectoryAtURL(none, &error));
    EXPECT_FALSE(manager_.copyItemAtURL(none, url("to"), &error));
    EXPECT_FALSE(manager_.moveItemAtURL(url("to"), none, &error));
    EXPECT_FALSE(manager_.createTemporaryDirectoryInDirectoryURL(none, &error));
    EXPECT_FALSE(manager_.dataProtectionClassOfItemAtURL(none, &protectionClass, &error));
    EXPECT_FALSE(manager_.setDataProtectionClassOfItemAtURL(none, 4, nullptr, &error));
    EXPECT_FALSE(
        manager_._traverseDirectory(none, &error, [](const QRVTraversalEntry&, Error*) {
            return true;
        }));
    EXPECT_FALSE(manager_.itemExistsAtURL(none));
    EXPECT_EQ(manager_.diskUsageForURL(none), 0u);
    EXPECT_FALSE(QRV_writeToURL({}, none, 0, &error));
    EXPECT_FALSE(QRV_dictionaryWithContentsOfURL(none, 0, &error));
    // Returns nothing to check; the test passes if the call comes back.
    manager_.printDirectoryStructureAtURL(none);
}

TEST_F(QRVFileManagerTest, PrintedTreeNamesEveryItemOnce) {
    mkdir(path("orphans").c_str(), 0755);
    writeText(path("orphans/notes"), "x");
    symlink("nowhere", path("orphans/dangling").c_str());
    cratedtest::QRVLogCapture log;
    manager_.printDirectoryStructureAtURL(url("orphans"));
    std::string text = log.text();
    for (const char* name : {"orphans", "orphans/notes", "orphans/dangling"}) {
        SCOPED_TRACE(name);
        // The tab before and the newline after make the match exact, so the line for orphans is
        // not found inside the one for orphans/notes.
        std::string line = "\tOrphaned File: " + path(name) + "\n";
        size_t first = text.find(line);
        EXPECT_NE(first, std::string::npos) << text;
        // Searches again one character past the first hit. If there was no hit, npos + 1 wraps to
        // 0 and the whole text is searched again, harmlessly.
        EXPECT_EQ(text.find(line, first + 1), std::string::npos); // post-order entries skipped
    }
}

// A component counts when it is exactly two dots, so "a/..b" and "..." do not, while "../" does
// despite its trailing slash.
TEST(QRVPathStrings, DotDotComponents) {
    struct Case {
        const char* path;
        bool dotDot;
    } cases[] = {{"a/../b", true}, {"..", true},   {"/a/..", true}, {"a/..b", false},
                 {"...", false},   {"a/b", false}, {"", false},     {"../", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(containsDotDotPathComponents(c.path), c.dotDot);
    }
    // The explicit length of 7 keeps the zero byte in the middle and the three letters after it;
    // without a length the string ends at its terminator.
    EXPECT_EQ(stringWithFileSystemRepresentation("abc\0def", 7), std::string("abc\0def", 7));
    EXPECT_EQ(stringWithFileSystemRepresentation("/x/y"), "/x/y");
}

} // namespace
} // namespace crated
