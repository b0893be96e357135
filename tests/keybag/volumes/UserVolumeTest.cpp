#include "keybag/front/LVDictionaryUtilities.h"
#include "keybag/volumes/LVHomeLayout.h"
#include "keybag/volumes/LVUserVolume.h"
#include "platform/foundation/Uuid.h"
#include "platform/simkernel/KernelFacilities.h"
#include "platform/simkernel/StratafsVolumes.h"
#include "tests/keybag/volumes/UserVolumeFixture.h"

#include <sys/stat.h>

namespace lockvaultd::testing {
namespace {

constexpr int64_t kMegabyte = 1048576;
constexpr const char* kHome = "/private/var/Users/HOME-503";

// The login window has made the users root already.
class UserVolumeTest : public UserVolumeFixture {
protected:
    void SetUp() override {
        UserVolumeFixture::SetUp();
        ASSERT_EQ(::mkdir(hostPath(kLVUsersRoot).c_str(), 0777), 0);
    }
    // A 700 MB volume made for 503, as a new user gets it.
    LVSessionRecord createdRecord(const std::string& volumeName = "VOLUME-503") {
        auto r = userRecord(503, kHome);
        EXPECT_TRUE(createStratafsUserVolume(*r, 700 * kMegabyte, volumeName));
        return r;
    }
    static std::string node(const LVSessionRecord& r) {
        const std::string* value = dict_get_string(*r, kQLVUserSessionVolumeDeviceNodeKey);
        return value ? *value : std::string();
    }
};

TEST_F(UserVolumeTest, AVolumeIsCreatedMountedUnmountedAndDeletedThroughTheTools) {
    auto r = createdRecord();
    EXPECT_TRUE(ran("newfs_stratafs -v VOLUME-503 -s 734003200 -P -A /dev/disk0s1"));
    ASSERT_EQ(node(r), "disk0s1s3");
    EXPECT_TRUE(dict_get_bool(*r, kLVUserSessionNeedsMountKey));
    std::vector<platform::simkernel::StratafsVolumeEntry> volumes;
    ASSERT_TRUE(platform::simkernel::copyStratafsVolumes(&volumes));
    auto entry = std::find_if(volumes.begin(), volumes.end(),
                              [](const auto& v) { return v.bsdName == "disk0s1s3"; });
    ASSERT_NE(entry, volumes.end());
    EXPECT_EQ(*dict_get_string(*r, kQLVUserSessionVolumeUUIDKey),
              platform::Uuid(entry->uuid).string());

    ASSERT_TRUE(mountStratafsUserVolume(*r));
    EXPECT_TRUE(ran("fsck_stratafs -q disk0s1s3"));
    EXPECT_FALSE(ran("fsck_stratafs -fy disk0s1s3")) << "a clean volume needs no repair";
    EXPECT_TRUE(ran(std::string("mount_stratafs disk0s1s3 ") + kHome));
    EXPECT_TRUE(dict_get_bool(*r, kQLVUserSessionVolumeMountedKey));
    auto home = stateOf(kHome);
    EXPECT_EQ(home.mode, 0700u);
    EXPECT_EQ(home.uid, 503u);
    EXPECT_EQ(stateOf(std::string(kHome) + "/tmp").mode, 01777u);
    EXPECT_EQ(isStratafsUserVolumeMounted(*r, nullptr), 1);

    size_t runs = toolRuns().size();
    EXPECT_FALSE(mountStratafsUserVolume(*r)) << "already mounted";
    EXPECT_EQ(toolRuns().size(), runs);
    EXPECT_FALSE(deleteStratafsUserVolume(*r)) << "a mounted volume stays";

    ASSERT_TRUE(unMountStratafsUserVolume(*r, 0));
    EXPECT_FALSE(dict_get_bool(*r, kQLVUserSessionVolumeMountedKey));
    EXPECT_EQ(isStratafsUserVolumeMounted(*r, nullptr), 0);
    EXPECT_TRUE(deleteStratafsUserVolume(*r));
    EXPECT_TRUE(userVolumes().empty());
}

TEST_F(UserVolumeTest, AFailedQuickCheckIsRepairedAndTheMountStillHappens) {
    auto r = createdRecord();
    markVolume("disk0s1s3", "needsRepair", true);
    EXPECT_TRUE(mountStratafsUserVolume(*r));
    EXPECT_TRUE(ran("fsck_stratafs -q disk0s1s3"));
    EXPECT_TRUE(ran("fsck_stratafs -fy disk0s1s3"));
    EXPECT_TRUE(dict_get_bool(*r, kQLVUserSessionVolumeMountedKey));
}

TEST_F(UserVolumeTest, AFailedMountToolGivesFalseWhateverTheChecksGave) {
    auto r = userRecord(503, kHome);
    (*r)[kQLVUserSessionVolumeDeviceNodeKey] = "disk0s1s9"; // no such volume
    EXPECT_FALSE(mountStratafsUserVolume(*r));
    EXPECT_TRUE(ran(std::string("mount_stratafs disk0s1s9 ") + kHome));
    EXPECT_FALSE(dict_get_bool(*r, kQLVUserSessionVolumeMountedKey));
    EXPECT_TRUE(stateOf(kHome).exists) << "the mount point is made first";
}

TEST_F(UserVolumeTest, AVolumeTheToolCannotMakeLeavesNoDeviceNode) {
    auto r = userRecord(503, kHome);
    EXPECT_FALSE(createStratafsUserVolume(*r, 0, "EMPTY")) << "newfs refuses a zero size";
    EXPECT_FALSE(r->count(kQLVUserSessionVolumeDeviceNodeKey));
}

// Only the whole device name counts: the data volume "/dev/disk0s1s2" is mounted at boot,
// and a node that is merely part of that name is not.
TEST_F(UserVolumeTest, MountedMeansTheWholeDeviceName) {
    struct Case {
        const char* name;
        const char* node;
        int mounted;
    };
    const Case cases[] = {
        {"the data volume", "disk0s1s2", 1},          {"its device path", "/dev/disk0s1s2", 1},
        {"a prefix of a mounted name", "disk0s1", 0}, {"a suffix of a mounted name", "isk0s1s2", 0},
        {"an unmounted volume", "disk0s1s7", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = record(503, {{kQLVUserSessionVolumeDeviceNodeKey, c.node}});
        uint64_t fsid = 0;
        EXPECT_EQ(isStratafsUserVolumeMounted(*r, &fsid), c.mounted);
        if (c.mounted) {
            EXPECT_EQ(fsid, uint64_t(0x1b) << 32 | 0x1000005);
        }
    }
    EXPECT_EQ(isStratafsUserVolumeMounted(*record(503), nullptr), 0) << "no device node";
}

TEST_F(UserVolumeTest, DaemonStartUnmountsOnlyBackgroundVolumes) {
    auto background = createdRecord("VOLUME-503");
    auto front = userRecord(504, "/private/var/Users/HOME-504");
    ASSERT_TRUE(createStratafsUserVolume(*front, 700 * kMegabyte, "VOLUME-504"));
    ASSERT_TRUE(mountStratafsUserVolume(*background));
    ASSERT_TRUE(mountStratafsUserVolume(*front));
    (*front)[kQLVUserSessionForegroundKey] = true;
    AddSessionToTable(background, false);
    AddSessionToTable(front, false);

    EXPECT_TRUE(unmountAllStratafsBackgroundUsersession());
    EXPECT_EQ(isStratafsUserVolumeMounted(*background, nullptr), 0);
    EXPECT_FALSE(dict_get_bool(*background, kQLVUserSessionVolumeMountedKey));
    EXPECT_EQ(isStratafsUserVolumeMounted(*front, nullptr), 1);
}

TEST_F(UserVolumeTest, KeybagDevicePathComesFromTheNode) {
    struct Case {
        const char* node;
        const char* path;
    };
    const Case cases[] = {{"disk1s2", "/dev/disk1s2"}, {"volume7", "/dev/"}, {"", "/dev/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        EXPECT_EQ(stratafsDevicePathForNode(c.node), c.path);
    }
}

TEST_F(UserVolumeTest, TheDataPartitionOfTheSimulatedDeviceIsStratafs) {
    EXPECT_TRUE(IsStratafsDevice());
    EXPECT_TRUE(logged("Found Stratafs Partition"));
}

TEST_F(UserVolumeTest, SpaceFiguresOfANativeHomeComeFromItsFileSystem) {
    auto r = userRecord(503, "/private/var");
    ASSERT_TRUE(updateNativeUserSessionStats(*r));
    int64_t limit = dict_get_int64(*r, kQLVUserSessionQuotaLimitKey);
    EXPECT_GT(limit, 0);
    EXPECT_EQ(dict_get_int64(*r, kQLVUserSessionQuotaSoftLimitKey), limit);
    EXPECT_LE(dict_get_int64(*r, kQLVUserSessionQuotaUsedKey), limit);

    auto missing = userRecord(504, "/private/var/Users/NOWHERE");
    EXPECT_FALSE(updateNativeUserSessionStats(*missing));
    EXPECT_EQ(dict_get_int64(*missing, kQLVUserSessionQuotaLimitKey), 0);
}

} // namespace
} // namespace lockvaultd::testing
