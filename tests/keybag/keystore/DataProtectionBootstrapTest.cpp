/*
 * Runs the set-up of the data volume and its one-time migration against the test's device root,
 * and checks owners, modes and protection classes afterwards. Both jobs remember their progress in
 * marker files under /private/var/root, so most tests first bring the volume into a state, by a
 * first run or by hand, then change a few paths and see which of them the next run touches. The
 * helpers take device paths and map them with hostPath.
 */
#include "keybag/keystore/DataProtectionBootstrap.h"

#include "platform/fs/ProtectionClass.h"
#include "platform/simkernel/KernelFacilities.h"
#include "tests/keybag/support/KeybagKernelTest.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lockvaultd {
namespace {

constexpr const char* kVolume = "/private/var/";

class DataProtectionBootstrapTest : public testing::KeybagKernelTest {
protected:
    int32_t classOf(const std::string& devicePath) { return get_path_class(devicePath); }
    void setClass(const std::string& devicePath, int32_t c) {
        // A read-only descriptor is enough for setting the class, and it works for directories as
        // well as files.
        int fd = ::open(hostPath(devicePath).c_str(), O_RDONLY);
        // A failed assertion in a helper returns from the helper only; the calling test is marked
        // as failed but goes on.
        ASSERT_GE(fd, 0) << devicePath;
        ASSERT_EQ(platform::fs::setProtectionClass(fd, c), 0);
        ::close(fd);
    }
    void makeFile(const std::string& devicePath, int32_t c) {
        std::ofstream(hostPath(devicePath)) << "x";
        setClass(devicePath, c);
    }
    void makeDirectory(const std::string& devicePath, int32_t c) {
        std::filesystem::create_directories(hostPath(devicePath));
        setClass(devicePath, c);
    }
    void writeMarker(const char* name, char version) {
        std::ofstream(hostPath(std::string("/private/var/root/") + name)) << version;
    }
    // A missing or empty marker reads as 0, which matches neither '1' nor '4'.
    char marker(const char* name) {
        std::ifstream in(hostPath(std::string("/private/var/root/") + name));
        char c = 0;
        in.get(c);
        return c;
    }
    // lstat looks at a symbolic link itself and not at its target. If the call fails the structure
    // stays all zero.
    struct stat statOf(const std::string& devicePath) {
        struct stat st {};
        ::lstat(hostPath(devicePath).c_str(), &st);
        return st;
    }
};

TEST_F(DataProtectionBootstrapTest, FirstSetupMakesTheTableAndWritesTheMarkers) {
    // Without the directory in place, the set-up has to make it with the right owner, mode and
    // class by itself.
    std::filesystem::remove_all(hostPath("/private/var/keybags"));
    // This umask would reduce 01777 to 01700, so the modes checked below hold only if they are set
    // apart from the creation.
    mode_t old = ::umask(077);
    EXPECT_EQ(jpk_setupwhitelist_fs(kVolume, kDPVerbose), 0);
    ::umask(old);

    EXPECT_EQ(marker(".jpk_whitelist"), '4');
    EXPECT_TRUE(fileExists("/private/var/root/.bootstrapped"));
    struct stat keybags = statOf("/private/var/keybags");
    EXPECT_EQ(keybags.st_mode & 07777, 0700u);
    EXPECT_EQ(keybags.st_uid, 0u);
    EXPECT_EQ(keybags.st_gid, 0u);
    EXPECT_EQ(classOf("/private/var/keybags"), platform::fs::kProtectionClassD);
    EXPECT_EQ(statOf("/private/var/tmp").st_mode & 07777, 01777u) << "whatever the umask";
    EXPECT_EQ(statOf("/private/var/mobile/Media").st_uid, 501u);
    EXPECT_EQ(statOf("/private/var/radiod").st_uid, 25u) << "a service user's row";
    EXPECT_EQ(classOf("/private/var/mobile"), platform::fs::kProtectionClassNone) << "no-class row";
    EXPECT_FALSE(fileExists("/private/var/mobile/Library/Mail")) << "skip-only rows are never made";
    EXPECT_TRUE(fileExists("/var/logs/JPKSetup.log"));
}

TEST_F(DataProtectionBootstrapTest, CurrentMarkerOnlySetsTmpToClassD) {
    ASSERT_EQ(jpk_setupwhitelist_fs(kVolume, 0), 0);
    // Undoes three results of the first run. With the marker at the current version only tmp is
    // put right; db keeps its missing class and spool stays away.
    setClass("/private/var/tmp", platform::fs::kProtectionClassNone);
    setClass("/private/var/db", platform::fs::kProtectionClassNone);
    std::filesystem::remove(hostPath("/private/var/spool"));

    EXPECT_EQ(jpk_setupwhitelist_fs(kVolume, 0), 0);
    EXPECT_EQ(classOf("/private/var/tmp"), platform::fs::kProtectionClassD);
    EXPECT_EQ(classOf("/private/var/db"), platform::fs::kProtectionClassNone);
    EXPECT_FALSE(fileExists("/private/var/spool"));
}

TEST_F(DataProtectionBootstrapTest, OlderMarkerRedoesTheBootstrapAndWritesTheVersion) {
    ASSERT_EQ(jpk_setupwhitelist_fs(kVolume, 0), 0);
    // The first run left '4' and .bootstrapped behind. Putting the version back to '3' must be
    // enough to have all the work done again.
    writeMarker(".jpk_whitelist", '3');
    setClass("/private/var/db", platform::fs::kProtectionClassNone);
    std::filesystem::remove(hostPath("/private/var/spool"));
    // This directory is made with no class after the first run, so only a walk below the timezone
    // row can give it class D.
    makeDirectory("/private/var/db/timezone/zones", platform::fs::kProtectionClassNone);

    EXPECT_EQ(jpk_setupwhitelist_fs(kVolume, 0), 0);
    EXPECT_EQ(marker(".jpk_whitelist"), '4');
    EXPECT_EQ(classOf("/private/var/db"), platform::fs::kProtectionClassD);
    EXPECT_TRUE(fileExists("/private/var/spool")) << "the bootstrap ran despite .bootstrapped";
    EXPECT_EQ(classOf("/private/var/db/timezone/zones"), platform::fs::kProtectionClassD)
        << "traversal reaches directories below a traverse row";
}

TEST_F(DataProtectionBootstrapTest, AFileWhereARowWantsADirectoryIsLeftAlone) {
    // The row for spool asks for a directory. The conflict is no error: the result is 0, and the
    // file keeps both its type and its class.
    std::ofstream(hostPath("/private/var/spool")) << "not a directory";
    EXPECT_EQ(bootstrap_data_volume(kVolume, 0), 0);
    EXPECT_TRUE(S_ISREG(statOf("/private/var/spool").st_mode));
    EXPECT_NE(classOf("/private/var/spool"), platform::fs::kProtectionClassD);
}

TEST_F(DataProtectionBootstrapTest, MigrationMovesClassDOnceAndSparesTheTableRows) {
    // The tree covers each rule once: a class D directory loses its class, a class D file moves to
    // class C, and classes A and C stay as they are. The upper-case KEYBAGS shows that rows match
    // without regard to case.
    makeDirectory("/private/var/stuff", platform::fs::kProtectionClassD);
    makeFile("/private/var/stuff/d.txt", platform::fs::kProtectionClassD);
    makeFile("/private/var/stuff/a.txt", platform::fs::kProtectionClassA);
    makeDirectory("/private/var/classc", platform::fs::kProtectionClassC);
    makeFile("/private/var/classc/inner.txt", platform::fs::kProtectionClassD);
    makeDirectory("/private/var/KEYBAGS", platform::fs::kProtectionClassD);
    makeFile("/private/var/KEYBAGS/kept.txt", platform::fs::kProtectionClassD);
    makeDirectory("/private/var/containers", platform::fs::kProtectionClassD);
    makeFile("/private/var/containers/kept.txt", platform::fs::kProtectionClassD);

    ASSERT_EQ(jpk_migrate_volume("/private/var", 0), 0);
    struct Case {
        const char* path;
        int32_t expected;
    };
    const Case cases[] = {
        {"/private/var/stuff", platform::fs::kProtectionClassNone},
        {"/private/var/stuff/d.txt", platform::fs::kProtectionClassC},
        {"/private/var/stuff/a.txt", platform::fs::kProtectionClassA},
        {"/private/var/classc", platform::fs::kProtectionClassC},
        {"/private/var/classc/inner.txt", platform::fs::kProtectionClassC},
        {"/private/var/KEYBAGS", platform::fs::kProtectionClassD},             // a white-listed row
        {"/private/var/KEYBAGS/kept.txt", platform::fs::kProtectionClassD},    // not entered
        {"/private/var/containers/kept.txt", platform::fs::kProtectionClassD}, // skipped row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(classOf(c.path), c.expected);
    }
    EXPECT_EQ(marker(".jpk_migrate"), '1');

    // Made after the marker was written. A second walk would move it to class C like d.txt, so
    // finding it still in class D proves that the marker ended the run early.
    makeFile("/private/var/stuff/late.txt", platform::fs::kProtectionClassD);
    ASSERT_EQ(jpk_migrate_volume("/private/var", 0), 0);
    EXPECT_EQ(classOf("/private/var/stuff/late.txt"), platform::fs::kProtectionClassD)
        << "a migrated volume is not walked again";
}

TEST_F(DataProtectionBootstrapTest, VolumeWithoutContentProtectionIsLeftAlone) {
    // The directory for the markers exists, so their absence below cannot come from a missing
    // parent.
    std::filesystem::create_directories(hostPath("/root"));
    EXPECT_EQ(jpk_migrate_volume("/", 0), 0);
    EXPECT_FALSE(fileExists("/root/.jpk_migrate"));
    EXPECT_EQ(bootstrap_data_volume("/", 0), 0);
    EXPECT_FALSE(fileExists("/root/.bootstrapped"));
}

TEST_F(DataProtectionBootstrapTest, BadArguments) {
    // A null volume is answered with EINVAL as the return value, while a path that does not exist
    // gives -1.
    EXPECT_EQ(jpk_setupwhitelist_fs(nullptr, 0), EINVAL);
    EXPECT_EQ(jpk_migrate_volume(nullptr, 0), EINVAL);
    EXPECT_EQ(bootstrap_data_volume(nullptr, 0), EINVAL);
    EXPECT_EQ(jpk_migrate_volume("/private/var/no/such/volume", 0), -1);
    EXPECT_EQ(bootstrap_data_volume("/private/var/no/such/volume", 0), -1);
}

} // namespace
} // namespace lockvaultd
