#pragma once

#include "platform/simkernel/KernelClient.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The simulated kernel's other facilities: kernel knobs, the host multi-user word, the
// reboot request, the console, the mount table and the data volume. Each call goes to
// `simkernel`; none touches the host's own knobs or mounts.
namespace platform::simkernel {

// sysctl by name, as the C library's call: 0, or -1 with errno (ENOENT for an unknown name,
// ENOMEM when the buffer is too small, EPERM for a read-only name, EIO when the kernel
// cannot be reached). Known: "kern.bootargs" (read only, the text of <root>/.sim/bootargs,
// NUL-terminated), "net.inet.tcp.recvbg" (a 32-bit int, read and write, recorded),
// "kern.grade_cputype" (the new value is the query, a CPU type and subtype as two 32-bit
// words; the old value the 32-bit grade from <root>/.sim/cpugrades.plist, 0 when not runnable).
int sysctlByName(const char* name, void* oldValue, size_t* oldLength, const void* newValue,
                 size_t newLength);

// The host's multi-user word: bit 31 = multi-user, low 31 bits = the current uid. Volatile.
DKReturn hostGetMultiuserConfigFlags(uint32_t* flags);
DKReturn hostSetMultiuserConfigFlags(uint32_t flags);
inline constexpr uint32_t kMultiuserModeFlag = 0x80000000u;

// The reboot request. The kernel records it (howto, reason, pid, time); then the calling
// process is stopped (SIGKILL), as a reboot stops everything; the harness does the "boot".
// Returns -1 with errno only when the request could not be recorded.
inline constexpr int kRebootAutomatic = 0;
int reboot(int howto, const std::string& reason = {});
// For in-process tests: the call records and returns 0 instead of stopping the caller.
void setRebootStopsCallerForTesting(bool stops);

// "/dev/console": a plain file under the root (made by simkernel); this is its host path.
std::string consolePath();

// File systems. Paths are device paths ("/private/var/") or host paths beneath the root;
// symbolic links ("/var") are followed to the mount that holds the path.
struct FileSystemId {
    int32_t val[2] = {0, 0};
    bool operator==(const FileSystemId&) const = default;
};
inline constexpr uint32_t kMountFlagContentProtect = 0x00000080;
inline constexpr uint32_t kUnmountForce = 0x00080000;

struct FileSystemStatus {
    std::string mountedFrom; // "/dev/disk0s1s2"
    std::string mountOnName; // device path of the mount point, "/private/var"
    std::string typeName;    // "stratafs"
    uint32_t flags = 0;      // kMountFlagContentProtect
    FileSystemId fsid;
};
// statfs of the file system that holds the path: 0, or -1 with errno.
int statFileSystem(const std::string& path, FileSystemStatus* status);
// The mount table in mount order (getmntinfo without waiting); empty when unreachable.
std::vector<FileSystemStatus> mountTable();
// The file-system control "vfs.generic.ctlbyfsid" unmount: 0, or -1 with errno (ENOENT when
// no mount has the id, EBUSY for the root file system).
int unmountByFsid(const FileSystemId& fsid, uint32_t flags);

// Volume attributes of the mount that holds the path: its device name ("disk0s1s2") and
// volume UUID. 0, or -1 with errno.
struct VolumeAttributes {
    std::string deviceName;
    std::array<uint8_t, 16> uuid{};
};
int getVolumeAttributes(const std::string& path, VolumeAttributes* attributes);

// The volume payload of the platform file-system library (`StratafsVolumePayloadGet` and
// `StratafsVolumePayloadSet`): `volume` is a device name or node ("disk0s1s2",
// "/dev/disk0s1s2"). Get with a null buffer asks the length; with a buffer, *length is the
// capacity on entry. 0, kVolumePayloadMissing, or an errno value.
inline constexpr int kVolumePayloadMissing = 49154;
int StratafsVolumePayloadGet(const char* volume, void* buffer, size_t* length);
int StratafsVolumePayloadSet(const char* volume, uint32_t flags, const void* payload,
                             size_t length);

// Whether the kernel lets an item's protection class change from `current` to `next`: 0, or
// an errno value (EINVAL for a class outside 0...4; EPERM while the device is locked when
// either class is A or B). A root without a running kernel (a harness that starts none)
// enforces no rule: 0.
int protectionClassChange(int32_t current, int32_t next);
// Whether the device is locked now (the system bag's lock state); false when unreachable.
bool deviceIsLocked();

// The failure a test armed for the platform call named `fault` (see armFault) in this
// process, taken: the errno value to fail with, or 0. Only while some fault is armed on the
// root does it ask the kernel; otherwise it costs one file check.
int takeFault(const char* fault);

} // namespace platform::simkernel
