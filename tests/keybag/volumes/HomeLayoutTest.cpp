#include "keybag/volumes/LVHomeLayout.h"
#include "keybag/volumes/LVUserVolume.h"
#include "platform/fs/ProtectionClass.h"
#include "tests/keybag/volumes/UserVolumeFixture.h"

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace lockvaultd::testing {
namespace {

constexpr const char* kHome = "/private/var/HOME";

struct Row {
    const char* subdirectory;
    mode_t mode;
};
constexpr Row kRows[] = {
    {"/tmp", 01777},
    {"/Applications", 0755},
    {"/Library", 0744},
    {"/Library/AddressBook", 0700},
    {"/Library/Application Support", 0755},
    {"/Library/Caches", 0700},
    {"/Library/Cookies", 0700},
    {"/Library/Keyboard", 0700},
    {"/Library/Logs", 0755},
    {"/Library/Logs/CrashReporter", 0755},
    {"/Library/Logs/CrashReporter/DiagnosticLogs", 0755},
    {"/Library/Preferences", 0755},
    {"/Library/Kestrio", 0700},
    {"/Library/Pinlinks", 0700},
    {"/Library/WebEngine", 0700},
    {"/Media", 0740},
    {"/Media/Downloads", 0755},
    {"/Media/DCIM", 0740},
    {"/Media/Photos", 0740},
};

class HomeLayoutTest : public UserVolumeFixture {
protected:
    void makeDirectory(const std::string& devicePath, mode_t mode) {
        ASSERT_EQ(::mkdir(hostPath(devicePath).c_str(), mode), 0) << devicePath;
        ASSERT_EQ(::chmod(hostPath(devicePath).c_str(), mode), 0);
    }
    int32_t protectionClass(const std::string& devicePath) {
        int fd = ::open(hostPath(devicePath).c_str(), O_RDONLY | O_DIRECTORY);
        int32_t value = -1;
        if (fd >= 0) {
            platform::fs::getProtectionClass(fd, &value);
            ::close(fd);
        }
        return value;
    }
};

TEST_F(HomeLayoutTest, ANewHomeGetsEveryRowWithItsModeAndOwner) {
    ASSERT_TRUE(CreateFileLayout(kHome, 503, 504, false));
    auto home = stateOf(kHome);
    EXPECT_EQ(home.mode, 0700u);
    EXPECT_EQ(home.uid, 503u);
    EXPECT_EQ(home.gid, 504u);
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.subdirectory);
        auto state = stateOf(std::string(kHome) + row.subdirectory);
        ASSERT_TRUE(state.exists);
        EXPECT_EQ(state.mode, row.mode);
        EXPECT_EQ(state.uid, 503u);
        EXPECT_EQ(state.gid, 504u);
    }
    EXPECT_EQ(protectionClass(std::string(kHome) + "/Media/Downloads"), 4);
    EXPECT_FALSE(stateOf(kLVUsersRoot).exists) << "not asked for the users root";
}

TEST_F(HomeLayoutTest, AnExistingHomeOnlyGetsWhatIsMissing) {
    makeDirectory(kHome, 0755);
    makeDirectory(std::string(kHome) + "/Library", 0700);
    EXPECT_FALSE(CreateFileLayout(kHome, 503, 503, false));
    auto library = stateOf(std::string(kHome) + "/Library");
    EXPECT_EQ(library.mode, 0700u) << "an existing row keeps its mode";
    EXPECT_EQ(library.uid, 0u) << "and its owner";
    EXPECT_EQ(stateOf(kHome).mode, 0755u);
    auto photos = stateOf(std::string(kHome) + "/Media/Photos");
    ASSERT_TRUE(photos.exists);
    EXPECT_EQ(photos.uid, 503u);
    EXPECT_EQ(stateOf(std::string(kHome) + "/Library/Caches").uid, 503u);
}

TEST_F(HomeLayoutTest, AnExistingHomeOnADeviceWithoutUserVolumesIsLeftAlone) {
    lv_user_session_globals().isNative = false;
    makeDirectory(kHome, 0755);
    EXPECT_FALSE(CreateFileLayout(kHome, 503, 503, false));
    EXPECT_FALSE(stateOf(std::string(kHome) + "/Library").exists);
}

// The users root is world-writable without the sticky bit: the platform's layout, kept.
TEST_F(HomeLayoutTest, TheUsersRootIsMadeWorldWritable) {
    ASSERT_TRUE(CreateFileLayout("/private/var/SIGNIN", 502, 502, true));
    EXPECT_EQ(stateOf("/private/var/Users").mode, 0777u);
    EXPECT_TRUE(stateOf("/private/var/SIGNIN/Media/Photos").exists);
}

TEST_F(HomeLayoutTest, TheTmpSetUpEmptiesTmpAndMakesNothingElse) {
    makeDirectory(kHome, 0700);
    makeDirectory(std::string(kHome) + "/tmp", 0700);
    std::ofstream(hostPath(std::string(kHome) + "/tmp/leftover")) << "x";
    auto r = userRecord(503, kHome);
    EXPECT_TRUE(setupStratafsUserVolumeTMP(*r));
    auto tmp = stateOf(std::string(kHome) + "/tmp");
    EXPECT_EQ(tmp.mode, 01777u);
    EXPECT_EQ(tmp.uid, 503u);
    EXPECT_FALSE(stateOf(std::string(kHome) + "/tmp/leftover").exists);
    EXPECT_FALSE(stateOf(std::string(kHome) + "/Library").exists);
}

TEST_F(HomeLayoutTest, ChownTreeGivesEverythingToTheUserButNotThroughLinks) {
    std::string top = "/private/var/tree";
    makeDirectory(top, 0755);
    makeDirectory(top + "/sub", 0755);
    std::ofstream(hostPath(top + "/sub/file")) << "x";
    std::ofstream(hostPath("/private/var/outside")) << "x";
    ASSERT_EQ(::symlink(hostPath("/private/var/outside").c_str(), hostPath(top + "/link").c_str()),
              0);
    EXPECT_EQ(chownTreeToUser(top, 505), 0);
    for (const char* path : {"", "/sub", "/sub/file"}) {
        SCOPED_TRACE(path);
        auto state = stateOf(top + path);
        EXPECT_EQ(state.uid, 505u);
        EXPECT_EQ(state.gid, 505u);
    }
    EXPECT_EQ(stateOf("/private/var/outside").uid, 0u);
    EXPECT_EQ(chownTreeToUser("/private/var/none", 505), 22);
}

} // namespace
} // namespace lockvaultd::testing
