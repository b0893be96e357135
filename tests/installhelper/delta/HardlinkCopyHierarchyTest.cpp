#include "installhelper/delta/HardlinkCopyHierarchy.h"

#include "installhelper/delta/DeltaManifest.h"
#include "installhelper/delta/DestinationPath.h"
#include "tests/installhelper/delta/DeltaTestSupport.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace installhelper;
using namespace deltatest;
namespace fs = std::filesystem;

namespace {

struct stat lstatOf(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

class HardlinkCopyTest : public DeltaLogTest {
protected:
    testsupport::TempDir dir{"delta_copy"};
    std::string src = dir.file("src");
    std::string dst = dir.file("dst");
    std::string manifest = dir.file("manifest");

    void SetUp() override {
        DeltaLogTest::SetUp();
        fs::create_directories(src);
    }

    void file(const std::string& relative, const std::string& bytes = "data", mode_t mode = 0644) {
        std::string path = src + "/" + relative;
        fs::create_directories(fs::path(path).parent_path());
        writeFile(path, bytes);
        chmod(path.c_str(), mode);
    }
    void directory(const std::string& relative, mode_t mode = 0755) {
        std::string path = src + "/" + relative;
        fs::create_directories(path);
        chmod(path.c_str(), mode);
    }
    void link(const std::string& relative, const std::string& target) {
        ASSERT_EQ(symlink(target.c_str(), (src + "/" + relative).c_str()), 0);
    }

    // A version 1 manifest for no expected source version, with these commands.
    void writeManifest(const std::string& commands) {
        writeFile(manifest, "wpkD\n1\n0 \n" + commands);
    }

    bool copy(bool withManifest = false, uint64_t* usage = nullptr) {
        uint64_t ignored = 0;
        return hardlink_copy_hierarchy(src.c_str(), dst.c_str(),
                                       withManifest ? manifest.c_str() : nullptr, nullptr, nullptr,
                                       nullptr, nullptr, usage ? usage : &ignored);
    }

    bool sameFile(const std::string& relative) {
        struct stat a = lstatOf(src + "/" + relative);
        struct stat b = lstatOf(dst + "/" + relative);
        return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
    }

    uint64_t bytesOf(const std::vector<std::string>& relatives) {
        uint64_t total = 0;
        for (const std::string& r : relatives)
            total += uint64_t(lstatOf(src + "/" + r).st_blocks) * 512;
        return total;
    }

    void sampleTree() {
        file("Info.plist", std::string(10000, 'i'));
        directory("a");
        file("a/f", std::string(5000, 'f'));
        directory("a/empty");
        link("link", "Info.plist");
        link("dangling", "nowhere");
    }
};

TEST_F(HardlinkCopyTest, WithoutManifestLinksTheTreeIntoAnEmptyOrMissingDestination) {
    sampleTree();
    for (bool precreate : {true, false}) {
        SCOPED_TRACE(precreate ? "empty destination" : "missing destination");
        fs::remove_all(dst);
        if (precreate)
            fs::create_directories(dst);
        uint64_t usage = 0;
        ASSERT_TRUE(copy(false, &usage)) << allMessages();
        EXPECT_TRUE(sameFile("Info.plist"));
        EXPECT_TRUE(sameFile("a/f"));
        EXPECT_TRUE(fs::is_directory(dst + "/a/empty"));
        EXPECT_EQ(fs::read_symlink(dst + "/link"), "Info.plist");
        EXPECT_EQ(fs::read_symlink(dst + "/dangling"), "nowhere");
        EXPECT_EQ(usage, bytesOf({"Info.plist", "a/f", "link", "dangling"}));
    }
    EXPECT_TRUE(
        logged("hardlink_copy_hierarchy", "Hardlinking " + src + "/a/f to " + dst + "/a/f", 7));
    EXPECT_TRUE(logged("_copy_symlink", "Copying symlink " + src + "/link to " + dst + "/link", 7));
}

TEST_F(HardlinkCopyTest, DestinationThatIsAFileFailsBeforeAnythingIsLinked) {
    sampleTree();
    writeFile(dst, "a file");
    EXPECT_FALSE(copy());
    EXPECT_TRUE(
        logged("hardlink_copy_hierarchy", "Entity exists at " + dst + " but it's not a directory"))
        << allMessages();
    EXPECT_EQ(readFile(dst), "a file");
    EXPECT_EQ(lstatOf(src + "/Info.plist").st_nlink, 1u);
}

TEST_F(HardlinkCopyTest, AnythingAtAnEntrysPlaceFailsTheCopy) {
    struct Case {
        const char* name;
        const char* existing; // what the destination already holds, at "x"
        bool sourceIsLink;
        bool sourceIsDirectory;
        std::string message;
    } cases[] = {
        {"file over a file", "file", false, false,
         "Entity with mode 0100644 exists at file location in dest path "},
        {"file over a directory", "dir", false, false,
         "Entity with mode 040755 exists at file location in dest path "},
        {"link over a file", "file", true, false,
         "Entity with mode 0100644 exists at symlink location in dest path "},
        {"directory over a file", "file", false, true,
         "Non-directory entity with mode 0100644 exists at directory location in dest path "},
        {"file over a link", "link", false, false, "Failed to make dest path for file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLines();
        fs::remove_all(src);
        fs::remove_all(dst);
        fs::create_directories(src);
        fs::create_directories(dst);
        if (c.sourceIsLink)
            link("x", "target");
        else if (c.sourceIsDirectory)
            directory("x");
        else
            file("x", "source");
        if (std::string(c.existing) == "file") {
            writeFile(dst + "/x", "already here");
            chmod((dst + "/x").c_str(), 0644);
        } else if (std::string(c.existing) == "link") {
            ASSERT_EQ(symlink("elsewhere", (dst + "/x").c_str()), 0);
        } else {
            fs::create_directories(dst + "/x");
            chmod((dst + "/x").c_str(), 0755);
        }
        EXPECT_FALSE(copy());
        std::string place = std::string(c.existing) == "link" ? src + "/x" : dst + "/x";
        EXPECT_TRUE(logged("hardlink_copy_hierarchy", c.message + place)) << allMessages();
        if (std::string(c.existing) == "file") {
            EXPECT_EQ(readFile(dst + "/x"), "already here");
        }
        if (std::string(c.existing) == "link") {
            EXPECT_TRUE(
                logged("realpath_parent_no_symlink", "Found symlink at destination path \"" + dst +
                                                         "/x\"; this is not allowed."));
            EXPECT_EQ(fs::read_symlink(dst + "/x"), "elsewhere");
        }
    }
}

TEST_F(HardlinkCopyTest, SymbolicLinksOnTheDestinationPathAreRefused) {
    std::string outside = dir.file("outside");
    fs::create_directories(outside);
    directory("a");
    file("a/f");
    fs::create_directories(dst);
    ASSERT_EQ(symlink(outside.c_str(), (dst + "/a").c_str()), 0);
    EXPECT_FALSE(copy());
    EXPECT_TRUE(logged("realpath_parent_no_symlink",
                       "Found symlink at destination path \"" + dst + "/a\"; this is not allowed."))
        << allMessages();
    EXPECT_TRUE(fs::is_empty(outside));

    // An entry below a link resolves somewhere else, and so fails.
    char path[kDeltaPathLimit];
    mode_t mode = 0;
    EXPECT_FALSE(make_and_check_dest_path(dst.c_str(), "a/f", path, &mode));
    EXPECT_TRUE(logged("make_and_check_dest_path", "realpath'd destpath '" + outside +
                                                       "/f' is different from non-realpath '" +
                                                       dst + "/a/f'"))
        << allMessages();
    EXPECT_TRUE(make_and_check_dest_path(dst.c_str(), "b", path, &mode));
    EXPECT_EQ(mode, 0u);
}

// The walk remembers the parent it resolved last; a link put in its place since is still found.
TEST_F(HardlinkCopyTest, RememberedParentSwappedForALinkIsRefused) {
    std::string outside = dir.file("outside");
    fs::create_directories(outside);
    fs::create_directories(dst + "/a");
    DestinationParentCache cache;
    char path[kDeltaPathLimit];
    mode_t mode = 0;
    ASSERT_TRUE(make_and_check_dest_path(dst.c_str(), "a/f", path, &mode, &cache));
    EXPECT_EQ(cache.parent, dst + "/a");
    EXPECT_TRUE(make_and_check_dest_path(dst.c_str(), "a/g", path, &mode, &cache));

    fs::remove(dst + "/a");
    ASSERT_EQ(symlink(outside.c_str(), (dst + "/a").c_str()), 0);
    EXPECT_FALSE(make_and_check_dest_path(dst.c_str(), "a/h", path, &mode, &cache));

    // A link higher up leads to another directory, and misses as well.
    fs::remove(dst + "/a");
    fs::create_directories(dst + "/b/c");
    fs::create_directories(outside + "/c");
    ASSERT_TRUE(make_and_check_dest_path(dst.c_str(), "b/c/f", path, &mode, &cache));
    fs::rename(dst + "/b", dir.file("b.moved"));
    ASSERT_EQ(symlink(outside.c_str(), (dst + "/b").c_str()), 0);
    EXPECT_FALSE(make_and_check_dest_path(dst.c_str(), "b/c/g", path, &mode, &cache));
    EXPECT_TRUE(fs::is_empty(outside + "/c"));
}

TEST_F(HardlinkCopyTest, DirectoriesAreWritableDuringTheWalkAndGetTheirModeAfter) {
    directory("ro", 0555);
    file("ro/f");
    directory("private", 0700);
    directory("plain", 0755);
    fs::create_directories(dst + "/private");
    chmod((dst + "/private").c_str(), 0500);
    ASSERT_TRUE(copy()) << allMessages();
    EXPECT_EQ(lstatOf(dst + "/ro").st_mode & 07777, 0555u);
    EXPECT_EQ(lstatOf(dst + "/private").st_mode & 07777, 0700u);
    EXPECT_EQ(lstatOf(dst + "/plain").st_mode & 07777, 0755u);
    EXPECT_TRUE(sameFile("ro/f"));
    // Made with the owner-write bit, which the fix-up then takes away again.
    EXPECT_TRUE(
        logged("hardlink_copy_hierarchy", "Setting final perms of " + dst + "/ro to 0555", 7))
        << allMessages();
    EXPECT_FALSE(loggedContaining("Setting final perms of " + dst + "/plain"));
}

TEST_F(HardlinkCopyTest, FailedLinkFallsBackToACopy) {
    testsupport::TempDir other("delta_copy_other");
    const char* shm = "/dev/shm";
    if (lstatOf(shm).st_dev == lstatOf(dir.path()).st_dev || access(shm, W_OK) != 0)
        GTEST_SKIP() << "no second file system to link across";
    std::string shmSource = std::string(shm) + "/delta_copy_src." + std::to_string(getpid());
    fs::remove_all(shmSource);
    fs::create_directories(shmSource);
    writeFile(shmSource + "/f", "copied bytes");
    chmod((shmSource + "/f").c_str(), 0640);
    bool ok = hardlink_copy_hierarchy(shmSource.c_str(), dst.c_str(), nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
    std::string copied = readFile(dst + "/f");
    fs::remove_all(shmSource);
    ASSERT_TRUE(ok) << allMessages();
    EXPECT_EQ(copied, "copied bytes");
    EXPECT_EQ(lstatOf(dst + "/f").st_mode & 07777, 0640u);
    EXPECT_TRUE(logged("hardlink_copy_hierarchy", "link of " + shmSource + "/f to " + dst +
                                                      "/f failed: Invalid cross-device link"))
        << allMessages();
}

TEST_F(HardlinkCopyTest, LeftOutEntriesAndSkippedSubtrees) {
    sampleTree();
    directory("b");
    file("b/y");
    file("c", std::string(9000, 'c'));
    fs::create_directories(dst);
    writeManifest("-a\n-b\n+c\n-link\nxEOF\n");
    uint64_t usage = 0;
    ASSERT_TRUE(copy(true, &usage)) << allMessages();
    EXPECT_FALSE(exists(dst + "/a"));
    EXPECT_FALSE(exists(dst + "/b"));
    EXPECT_FALSE(exists(dst + "/c"));
    EXPECT_FALSE(exists(dst + "/link"));
    EXPECT_TRUE(sameFile("Info.plist"));
    EXPECT_EQ(fs::read_symlink(dst + "/dangling"), "nowhere");
    // Left-out files and links count; directories and what they hold do not.
    EXPECT_EQ(usage, bytesOf({"Info.plist", "c", "link", "dangling"}));
    EXPECT_TRUE(logged("hardlink_copy_hierarchy", "Skipping directory " + src + "/b", 7));
    EXPECT_TRUE(logged("hardlink_copy_hierarchy", "Command '+' with path c matched relpath c", 7));
    EXPECT_TRUE(logged("hardlink_copy_hierarchy", "Hit EOF so terminating manifest processing", 7));
}

TEST_F(HardlinkCopyTest, CommandsTheWalkNeverMeetsFailAtTheEnd) {
    sampleTree();
    file("c");
    const std::string remaining =
        "Got done processing bundle but there were still commands remaining in manifest.";
    struct Case {
        const char* name;
        std::string commands;
        std::string message;
    } cases[] = {
        {"a path that does not exist", "-zzz\nxEOF\n", remaining},
        {"a path inside a skipped subtree", "-a\n-a/f\nxEOF\n", remaining},
        {"paths out of walk order", "-c\n-a/f\nxEOF\n", remaining},
        {"no end marker", "-c\n", "Failed to read next manifest command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLines();
        fs::remove_all(dst);
        fs::create_directories(dst);
        writeManifest(c.commands);
        EXPECT_FALSE(copy(true));
        EXPECT_TRUE(logged("hardlink_copy_hierarchy", c.message)) << allMessages();
    }
}

TEST_F(HardlinkCopyTest, ManifestFailuresStopTheCopy) {
    sampleTree();
    fs::create_directories(dst);
    struct Case {
        const char* name;
        std::string manifest;
        std::string message;
        bool aCopied; // the walk got as far as "a"
    } cases[] = {
        {"header only", "wpkD\n1\n0 \n", "Failed to read first manifest command", false},
        {"touch time 0 first", "wpkD\n1\n0 \n=a\t0\nxEOF\n",
         "Failed to read first manifest command", false},
        {"touch time 0 next", "wpkD\n1\n0 \n=a\t17\n=a/f\t0\nxEOF\n",
         "Failed to read next manifest command", true},
        {"bad header", "wpkD\n4\n0 \nxEOF\n", "Failed to open manifest " + manifest, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLines();
        fs::remove_all(dst);
        fs::create_directories(dst);
        writeFile(manifest, c.manifest);
        EXPECT_FALSE(copy(true));
        EXPECT_TRUE(logged("hardlink_copy_hierarchy", c.message)) << allMessages();
        EXPECT_EQ(exists(dst + "/a"), c.aCopied);
        EXPECT_FALSE(exists(dst + "/a/f"));
    }
    // "=" copies like an unmatched entry.
    clearLines();
    fs::remove_all(dst);
    fs::create_directories(dst);
    writeManifest("=a/f\t1700000000\nxEOF\n");
    ASSERT_TRUE(copy(true)) << allMessages();
    EXPECT_TRUE(sameFile("a/f"));
}

TEST_F(HardlinkCopyTest, ManifestOfExactly512MiBIsAccepted) {
    sampleTree();
    fs::create_directories(dst);
    writeManifest("xEOF\n");
    ASSERT_EQ(truncate(manifest.c_str(), off_t(kDeltaManifestMaxSize)), 0);
    EXPECT_TRUE(copy(true)) << allMessages();
    fs::remove_all(dst);
    fs::create_directories(dst);
    ASSERT_EQ(truncate(manifest.c_str(), off_t(kDeltaManifestMaxSize) + 1), 0);
    EXPECT_FALSE(copy(true));
    EXPECT_TRUE(logged("hardlink_copy_hierarchy", "Failed to open manifest " + manifest));
    EXPECT_FALSE(exists(dst + "/a"));
}

TEST_F(HardlinkCopyTest, ExpectationsReachTheHeaderCheck) {
    sampleTree();
    fs::create_directories(dst);
    std::string hash(64, 'h');
    std::vector<std::string> devices = {"w1", "w2"};
    writeFile(manifest, "wpkD\n3\n1.0 100\n" + hash + "\nw1 w2\nxEOF\n");
    EXPECT_TRUE(hardlink_copy_hierarchy(src.c_str(), dst.c_str(), manifest.c_str(), "1.0", "100",
                                        hash.c_str(), &devices, nullptr))
        << allMessages();
    fs::remove_all(dst);
    fs::create_directories(dst);
    devices.pop_back();
    EXPECT_FALSE(hardlink_copy_hierarchy(src.c_str(), dst.c_str(), manifest.c_str(), "1.0", "100",
                                         hash.c_str(), &devices, nullptr));
    EXPECT_FALSE(exists(dst + "/a"));
}

// The payload holds bsdiff patches at the places of changed files.
TEST_F(HardlinkCopyTest, PatchedFilesEqualTheirTargets) {
    std::string oldApp = randomBytes(200000, 11);
    std::string newApp = oldApp;
    newApp.replace(1000, 5, "PATCH");
    newApp += "appended";
    std::string newData = "entirely new data";
    directory("bin");
    file("bin/app", oldApp, 0755);
    file("data", "old data");
    file("same", "unchanged");
    fs::create_directories(dst + "/bin");
    writeFile(dir.file("new_app"), newApp);
    writeFile(dir.file("new_data"), newData);
    ASSERT_EQ(runTool({"bsdiff", src + "/bin/app", dir.file("new_app"), dst + "/bin/app"}), 0);
    ASSERT_EQ(runTool({"bsdiff", src + "/data", dir.file("new_data"), dst + "/data"}), 0);
    chmod((dst + "/bin/app").c_str(), 0751);
    writeFile(dst + "/added", "new in this version");
    writeManifest("^bin/app\n^data\nxEOF\n");
    uint64_t usage = 0;
    ASSERT_TRUE(copy(true, &usage)) << allMessages();
    EXPECT_TRUE(readFile(dst + "/bin/app") == newApp);
    EXPECT_EQ(readFile(dst + "/data"), newData);
    EXPECT_EQ(lstatOf(dst + "/bin/app").st_mode & 07777, 0751u);
    EXPECT_TRUE(sameFile("same"));
    EXPECT_EQ(readFile(dst + "/added"), "new in this version");
    EXPECT_EQ(usage, bytesOf({"bin/app", "data", "same"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dst + "/bin"), fs::directory_iterator()), 1);
}

TEST_F(HardlinkCopyTest, FailedPatchLeavesNoTemporaryFile) {
    file("f", "old");
    fs::create_directories(dst);
    writeManifest("^f\nxEOF\n");
    EXPECT_FALSE(copy(true));
    EXPECT_TRUE(logged("hardlink_copy_hierarchy",
                       "Entity does not exist at file location in dest path " + dst + "/f"))
        << allMessages();

    clearLines();
    writeFile(dst + "/f", "not a patch");
    EXPECT_FALSE(copy(true));
    EXPECT_TRUE(loggedContaining("patch_file failed for:\n\t" + src + "/f\n\t" + dst + "/f."))
        << allMessages();
    EXPECT_EQ(std::distance(fs::directory_iterator(dst), fs::directory_iterator()), 1);
    EXPECT_EQ(readFile(dst + "/f"), "not a patch");
}

} // namespace
