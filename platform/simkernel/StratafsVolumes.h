#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The user volumes of the data partition's container, as the platform's volume library, its
// driver registry and its volume tools see them. Each call goes to `simkernel`.
namespace platform::simkernel {

// A registry entry of class "VelbinStratafsVolume", child of its "VelbinStratafsContainer".
struct StratafsVolumeEntry {
    std::string container;    // the container's BSD name, "disk0s1"
    std::string bsdName;      // "BSD Name", "disk0s1s3"
    std::string registryName; // the volume's name
    std::array<uint8_t, 16> uuid{};
};
// Every volume of every container; false when the registry cannot be read.
bool copyStratafsVolumes(std::vector<StratafsVolumeEntry>* volumes);

// 0 or an errno. `container` and `volume` are device nodes or names ("/dev/disk0s1").
int createStratafsVolume(const std::string& container, const std::string& name, uint64_t size,
                         std::string* bsdName);
// The volume library's delete: 0 or an errno (EBUSY for a mounted volume).
int StratafsVolumeDelete(const char* volume);
// The quick check (EILSEQ when the volume needs repair) or the check with repair.
int checkStratafsVolume(const std::string& volume, bool repair);
// Mounts the volume on a device path (which must exist as a directory).
int mountStratafsVolume(const std::string& volume, const std::string& mountOn);

} // namespace platform::simkernel
