/*
 * Tests the life of a simulated device's folder tree: createFreshDeviceRoot lays it out,
 * simulateBoot puts it in the state of a newly started device, and small readers such as
 * homeDirectoryOfUser and bootCount report what is stored there. The state lives in files under
 * the root passed to each call, so tests prepare a case by planting or removing files between
 * calls. Restoring comes before booting: a boot needs an existing root and does not make one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/TempDir.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class RestoredRoot : public ::testing::Test {
protected:
    // A failed assertion here makes the framework skip the test body, so the tests may take a
    // restored tree for granted.
    void SetUp() override { ASSERT_TRUE(createFreshDeviceRoot(root)); }

    std::string at(const std::string& devicePath) const { return root + devicePath; }
    // Makes missing parent folders first, so tests can plant a file at any depth. A failed
    // assertion ends only this helper, not the test that called it.
    void put(const std::string& devicePath, const std::string& contents = "x") const {
        fs::create_directories(fs::path(at(devicePath)).parent_path());
        ASSERT_TRUE(writeFileAtomically(at(devicePath), contents));
    }

    testsupport::TempDir dir{"deviceroot"};
    // Built from dir, so it must stay declared after it: members are initialised in declaration
    // order.
    std::string root = dir.path() + "/watch";
};

mode_t modeOf(const std::string& path) {
    // lstat looks at a link itself, not at its target. The mask drops the file type and keeps the
    // permission, setuid, setgid and sticky bits; st starts zeroed, so a missing path gives 0.
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST_F(RestoredRoot, HasTheTopLevelLayout) {
    for (const char* d : {"/System/Library/CoreServices", "/Library", "/private/etc", "/private/tmp",
                          "/private/var/run", "/private/var/logs", "/private/var/mobile",
                          "/private/var/root", "/private/var/keybags", "/private/var/db",
                          "/private/var/containers", "/usr", "/sbin", "/dev", "/.sim"}) {
        SCOPED_TRACE(d);
        EXPECT_TRUE(fs::is_directory(at(d)));
    }
    EXPECT_TRUE(fs::is_empty(at("/dev")));
    EXPECT_EQ(modeOf(at("/private/tmp")), 01777u);
    EXPECT_EQ(modeOf(at("/private/var/keybags")), 0700u);
}

TEST_F(RestoredRoot, LinksAreRelativeSoTheRootCanMove) {
    struct Case {
        const char* link;
        const char* target;
    } cases[] = {{"/var", "private/var"}, {"/tmp", "private/tmp"}, {"/etc", "private/etc"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        ASSERT_TRUE(fs::is_symlink(at(c.link)));
        EXPECT_EQ(fs::read_symlink(at(c.link)), c.target);
    }
    // An absolute target would still name the old place after the rename; "private/var" resolves
    // beside the link, so moved/var/mobile is found.
    fs::rename(root, dir.path() + "/moved");
    EXPECT_TRUE(fs::is_directory(dir.path() + "/moved/var/mobile"));
}

TEST_F(RestoredRoot, UserDatabaseNamesTheHomes) {
    struct Case {
        uid_t uid;
        std::optional<std::string> home;
    } cases[] = {
        {0, "/private/var/root"},      {501, "/private/var/mobile"}, {1, "/private/var/root"},
        {33, "/private/var/stowd"}, {64, "/private/var/empty"},   {25, "/private/var/empty"},
        {4242, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        EXPECT_EQ(homeDirectoryOfUser(root, c.uid), c.home);
    }
    auto group = readFile(at("/private/etc/group"));
    ASSERT_TRUE(group);
    for (const char* line : {"wheel:*:0:", "daemon:*:1:", "mobile:*:501:", "staff:*:20:"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(group->find(line), std::string::npos);
    }
}

TEST_F(RestoredRoot, SystemVersionNamesTheRelease) {
    auto version = readPropertyListFile(at("/System/Library/CoreServices/ReleaseRecord.plist"));
    ASSERT_TRUE(version) << version.error().description();
    EXPECT_EQ(*version->find("ProductVersion"), Value("1.0"));
    EXPECT_EQ(*version->find("BuildVersion"), Value("b100"));
    EXPECT_EQ(*version->find("ReleaseType"), Value(""));
}

TEST_F(RestoredRoot, RestoringAgainFillsInOnlyWhatIsMissing) {
    // A second restore must not overwrite changes: the edited line still yields /custom as the
    // home of uid 0, which also shows that the lookup reads this file.
    put("/private/etc/passwd", "root:*:0:0::/custom:/bin/sh\n");
    put("/private/var/mobile/kept", "data");
    fs::remove_all(at("/usr"));
    fs::remove(at("/tmp"));

    ASSERT_TRUE(createFreshDeviceRoot(root));

    EXPECT_EQ(homeDirectoryOfUser(root, 0), "/custom");
    EXPECT_EQ(*readFile(at("/private/var/mobile/kept")), "data");
    EXPECT_TRUE(fs::is_directory(at("/usr")));
    EXPECT_EQ(fs::read_symlink(at("/tmp")), "private/tmp");
}

TEST(DeviceRoot, RestoreFailsWhenAFileIsInTheWay) {
    testsupport::TempDir dir("deviceroot");
    ASSERT_TRUE(writeFileAtomically(dir.file("private"), "not a directory"));
    auto status = createFreshDeviceRoot(dir.path());
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().domain(), kPOSIXErrorDomain);
}

TEST_F(RestoredRoot, BootEmptiesRuntimeStateAndKeepsTheRest) {
    put("/private/var/run/tube/com.velbin.x.sock");
    put("/private/var/run/first-start-marker");
    put("/.sim/volatile/keys");
    put("/.sim/effaceable");
    put("/private/var/mobile/Library/Preferences/d.plist");

    ASSERT_TRUE(simulateBoot(root));

    // The run folder itself stays, only empty, whereas /.sim/volatile goes altogether.
    EXPECT_TRUE(fs::is_directory(at("/private/var/run")));
    EXPECT_TRUE(fs::is_empty(at("/private/var/run")));
    EXPECT_FALSE(fs::exists(at("/.sim/volatile")));
    EXPECT_TRUE(fs::exists(at("/.sim/effaceable")));
    EXPECT_TRUE(fs::exists(at("/private/var/mobile/Library/Preferences/d.plist")));
    EXPECT_TRUE(fs::exists(at("/private/etc/passwd")));
}

TEST_F(RestoredRoot, EachBootCountsAndStartsANewSession) {
    // Before the first boot the count is 0 and the session is empty; neither is an error.
    EXPECT_EQ(bootCount(root), 0);
    EXPECT_EQ(bootSessionUuid(root), "");

    ASSERT_TRUE(simulateBoot(root));
    std::string first = bootSessionUuid(root);
    EXPECT_EQ(bootCount(root), 1);
    EXPECT_TRUE(Uuid::parse(first));

    ASSERT_TRUE(simulateBoot(root));
    EXPECT_EQ(bootCount(root), 2);
    EXPECT_NE(bootSessionUuid(root), first);
    EXPECT_EQ(*readFile(at("/.sim/boot-count")), "2\n");
}

TEST(DeviceRoot, BootWithoutARootFails) {
    testsupport::TempDir dir("deviceroot");
    EXPECT_FALSE(simulateBoot(dir.file("never-restored")));
    EXPECT_FALSE(fs::exists(dir.file("never-restored")));
}

TEST_F(RestoredRoot, DescriptionShowsDirectoriesToDepthThreeAndLinks) {
    // Each level indents by two spaces: mobile, at depth three, has six, so eight at the start of
    // a line would mean depth four. /private/etc/passwd is itself at depth three, so its absence
    // shows that files are left out, not just deep entries.
    std::string text = describeDeviceRoot(root);
    for (const char* line : {"/\n", "\n  var -> private/var\n", "\n  private/\n",
                             "\n    var/\n", "\n      mobile/\n", "\n  .sim/\n"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(text.find(line), std::string::npos) << text;
    }
    // Depth four and plain files stay out; links are not followed.
    EXPECT_EQ(text.find("\n        "), std::string::npos) << text;
    EXPECT_EQ(text.find("passwd"), std::string::npos);
    EXPECT_EQ(text.find("\n  var/\n"), std::string::npos);
}
