#include "tests/keybag/volumes/UserVolumeFixture.h"

#include "keybag/daemon/LVQueues.h"
#include "keybag/volumes/LVUserVolume.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/simkernel/StratafsVolumes.h"
#include "platform/volumetools/VolumeTools.h"

#include <algorithm>
#include <sys/stat.h>

namespace lockvaultd::testing {

void UserVolumeFixture::SetUp() {
    SessionTableFixture::SetUp();
    ::umask(022);
    ASSERT_TRUE(platform::volumetools::installVolumeTools(root()).ok());
    if (!lv_queues().lookup)
        lv_make_lookup_queue();
    platform::Clock::setScaleForTesting(0.001);
    platform::devinfo::setAnswerForTesting(platform::devinfo::kDevinfoRoleMultiUserCapable, true);
    setDataCapacityMB(12000);
    installSystemBag();
    auto& g = lv_user_session_globals();
    g.isStratafs = g.isNative = true;
    g.volumeType = kQLVUserSessionStratafsNativeVolume;
    env_.volumes = lv_user_volume_environment();
}

void UserVolumeFixture::TearDown() {
    platform::devinfo::resetAnswersForTesting();
    platform::Clock::setScaleForTesting(1.0);
    SessionTableFixture::TearDown();
}

void UserVolumeFixture::setDataCapacityMB(int64_t megabytes) {
    int64_t data = megabytes * 1048576;
    platform::devinfo::setAnswerForTesting(
        "DiskUsage", platform::Dictionary{{"DiskBytes", data + 4 * 1073741824LL},
                                          {"SystemBytes", 4 * 1073741824LL},
                                          {"DataBytes", data}});
}

std::vector<std::string> UserVolumeFixture::toolRuns() const {
    return platform::volumetools::volumeToolInvocations(root());
}

bool UserVolumeFixture::ran(const std::string& commandLine) const {
    auto runs = toolRuns();
    return std::find(runs.begin(), runs.end(), commandLine) != runs.end();
}

std::vector<std::string> UserVolumeFixture::userVolumes() const {
    std::vector<platform::simkernel::StratafsVolumeEntry> volumes;
    EXPECT_TRUE(platform::simkernel::copyStratafsVolumes(&volumes));
    std::vector<std::string> names;
    for (const auto& volume : volumes)
        if (volume.bsdName != "disk0s1s1" && volume.bsdName != "disk0s1s2")
            names.push_back(volume.bsdName);
    return names;
}

void UserVolumeFixture::markVolume(const std::string& bsdName, const char* key,
                                   platform::Value value) const {
    std::string path = hostPath("/.sim/volumes.plist");
    auto table = platform::readPropertyListFile(path);
    ASSERT_TRUE(table && table->isDictionary());
    platform::Dictionary volumes = table->asDictionary();
    ASSERT_TRUE(volumes.count(bsdName));
    volumes[bsdName].asDictionary()[key] = std::move(value);
    ASSERT_TRUE(
        platform::writePropertyListFile(path, volumes, platform::PropertyListFormat::Xml).ok());
}

LVSessionRecord UserVolumeFixture::userRecord(int32_t uid, const std::string& home) {
    return record(uid, {{kQLVUserSessionHomeDirKey, home}});
}

UserVolumeFixture::FileState UserVolumeFixture::stateOf(const std::string& devicePath) const {
    struct stat st {};
    if (::lstat(hostPath(devicePath).c_str(), &st) != 0)
        return {};
    return {true, st.st_mode & 07777, st.st_uid, st.st_gid};
}

} // namespace lockvaultd::testing
