#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/simkernel/KernelFacilities.h"

#include <string>
#include <vector>

namespace platform::simkernel {

// The volumes of the device (persistent, <root>/.sim/volumes.plist: UUID and payload of
// each) and the mount table (volatile: a boot mounts the system volume on "/" and the data
// volume, with content protection, on "/private/var").
class VolumeTable {
public:
    explicit VolumeTable(std::string volumesPath);

    // Adds the two volumes of a fresh device when missing.
    Status ensureVolumes();
    void mountAtBoot();

    // The mount that holds a device path (longest mount point that is a prefix of it).
    const FileSystemStatus* mountFor(const std::string& devicePath) const;
    const std::vector<FileSystemStatus>& mounts() const { return mounts_; }
    int unmount(const FileSystemId& fsid, uint32_t flags);

    // 0 or an errno; the volume is a device name or node.
    int volumeUuid(const std::string& volume, Data* uuid) const;
    int payload(const std::string& volume, Data* payload) const;
    int setPayload(const std::string& volume, const Data& payload);

    // User volumes in a container (VolumeTableUserVolumes.cpp): 0 or an errno.
    struct VolumeInfo {
        std::string container; // "disk0s1"
        std::string bsdName;   // "disk0s1s3"
        std::string name;      // the registry name
        Data uuid;
    };
    int createVolume(const std::string& container, const std::string& name, uint64_t size,
                     std::string* bsdName);
    // Refused (EBUSY) for a mounted volume and for the device's own two.
    int deleteVolume(const std::string& volume);
    std::vector<VolumeInfo> listVolumes() const;
    // A volume marked "needsRepair" fails the quick check; the repair clears the mark.
    int checkVolume(const std::string& volume, bool repair);
    int mountVolume(const std::string& volume, const std::string& mountOn);
    // An attached disk image's file system, from "/dev/<device>"; 0 or an errno.
    int mountImage(const std::string& device, const std::string& mountOn);

    Value mountsValue() const;
    void restoreMounts(const Value& value);
    static Value statusValue(const FileSystemStatus& status);
    Dictionary describeVolumes() const;

private:
    Dictionary load() const;
    static std::string volumeName(const std::string& volume);

    const std::string volumesPath_;
    std::vector<FileSystemStatus> mounts_;
};

} // namespace platform::simkernel
