#pragma once

#include "keybag/sessions/LVUserSessionTable.h"

#include <cstdint>
#include <string>
#include <vector>

// Per-user volumes inside the data partition's container: made, checked, mounted on the
// user's home, unmounted, deleted, and bound to the user's keybag. Runs on the user-session
// queue (or in the early-boot pass); the volume tools are run synchronously.
namespace lockvaultd {

inline constexpr uint32_t kLVForcedUnmount = 0x80000;
// isStratafsUserVolumeMounted when the mount table cannot be read.
inline constexpr int kLVMountTableUnreadable = 255;

// The file-system type of "/private/var" is "stratafs".
bool IsStratafsDevice();

// Runs `path` (a device path) with `args` (argv[1..]) and waits: the exit status, -1 when it
// ended by a signal or could not be started.
int spawn_it_and_wait(const std::string& path, const std::vector<std::string>& args);

bool createStratafsUserVolume(platform::Dictionary& record, int64_t sizeBytes,
                              const std::string& volumeName);
bool deleteStratafsUserVolume(const platform::Dictionary& record);
bool mountStratafsUserVolume(platform::Dictionary& record);
// 1 mounted (fsid filled when given), 0 not, kLVMountTableUnreadable.
int isStratafsUserVolumeMounted(const platform::Dictionary& record, uint64_t* fsid);
bool unMountStratafsUserVolume(platform::Dictionary& record, uint32_t flags);
// Daemon start: every mounted background user's volume, forced.
bool unmountAllStratafsBackgroundUsersession();

bool setupStratafsUserVolumeTMP(const platform::Dictionary& record);
void clearStratafsUserVoumeTMP(const std::string& homePath);

// Binds the bag of `handle` to the record's volume; with cookieFlag 1 the bag's cookie is
// written to the volume first.
void setStratafsVolumeIDForKeyBag(int32_t handle, int32_t uid, const platform::Dictionary* record,
                                  int cookieFlag);
// "/dev/<node>" for a node beginning with "disk", else "/dev/".
std::string stratafsDevicePathForNode(const std::string& deviceNode);

// Space figures of a native user's home; false (figures 0) when its file system cannot be read.
bool updateNativeUserSessionStats(platform::Dictionary& record);
// Space figures of a home on a device without per-user volumes (directory statistics).
void updateDirStatsUserSessionStats(platform::Dictionary& record);

// The functions above, as the session table asks for them.
LVUserSessionVolumeEnvironment lv_user_volume_environment();

} // namespace lockvaultd
