#include "platform/foundation/PropertyList.h"
#include "platform/simkernel/server/BagCrypto.h"
#include "platform/simkernel/server/VolumeTable.h"

#include <algorithm>
#include <cerrno>

// Volumes made inside a container after the restore: each is "<container>s<n>" with a
// registry name, a size and a UUID; "mounted" is a mount-table entry, the mount point stays
// a plain directory.
namespace platform::simkernel {

static constexpr const char* kDefaultContainer = "disk0s1";
static constexpr size_t kMaxVolumeName = 255;

static const char* bootVolumeName(const std::string& bsdName) {
    if (bsdName == "disk0s1s1")
        return "System";
    if (bsdName == "disk0s1s2")
        return "Data";
    return nullptr;
}

static std::string textOf(const Value& volume, const char* key) {
    const Value* v = volume.find(key);
    return v && v->isString() ? v->asString() : std::string();
}

// The n of "<container>s<n>", 0 for any other name.
static int volumeIndex(const std::string& container, const std::string& bsdName) {
    std::string prefix = container + "s";
    if (bsdName.rfind(prefix, 0) != 0 || bsdName.size() == prefix.size())
        return 0;
    int n = 0;
    for (char c : bsdName.substr(prefix.size())) {
        if (c < '0' || c > '9' || n > 100000)
            return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

int VolumeTable::createVolume(const std::string& container, const std::string& name, uint64_t size,
                              std::string* bsdName) {
    std::string inContainer = volumeName(container);
    if (inContainer != kDefaultContainer)
        return ENOENT;
    if (name.empty() || name.size() > kMaxVolumeName || size == 0)
        return EINVAL;
    Dictionary volumes = load();
    int last = 2;
    for (const auto& [key, volume] : volumes) {
        last = std::max(last, volumeIndex(inContainer, key));
        if (textOf(volume, "name") == name)
            return EEXIST;
    }
    std::string node = inContainer + "s" + std::to_string(last + 1);
    volumes[node] = Dictionary{{"uuid", BagCrypto::randomBytes(16)},
                               {"name", name},
                               {"size", size},
                               {"container", inContainer}};
    if (!writePropertyListFile(volumesPath_, volumes, PropertyListFormat::Xml))
        return EIO;
    if (bsdName)
        *bsdName = node;
    return 0;
}

int VolumeTable::deleteVolume(const std::string& volume) {
    std::string node = volumeName(volume);
    if (bootVolumeName(node))
        return EBUSY;
    Dictionary volumes = load();
    if (!volumes.count(node))
        return ENOENT;
    for (const auto& mount : mounts_)
        if (mount.mountedFrom == "/dev/" + node)
            return EBUSY;
    volumes.erase(node);
    if (!writePropertyListFile(volumesPath_, volumes, PropertyListFormat::Xml))
        return EIO;
    return 0;
}

std::vector<VolumeTable::VolumeInfo> VolumeTable::listVolumes() const {
    std::vector<VolumeInfo> out;
    for (const auto& [key, volume] : load()) {
        VolumeInfo info;
        info.bsdName = key;
        info.container = textOf(volume, "container");
        info.name = textOf(volume, "name");
        if (const char* boot = bootVolumeName(key)) {
            info.container = kDefaultContainer;
            info.name = boot;
        }
        if (const Value* uuid = volume.find("uuid"); uuid && uuid->isData())
            info.uuid = uuid->asData();
        out.push_back(std::move(info));
    }
    return out;
}

int VolumeTable::checkVolume(const std::string& volume, bool repair) {
    Dictionary volumes = load();
    auto it = volumes.find(volumeName(volume));
    if (it == volumes.end() || !it->second.isDictionary())
        return ENOENT;
    const Value* mark = it->second.find("needsRepair");
    if (!mark || !mark->isBool() || !mark->asBool())
        return 0;
    if (!repair)
        return EILSEQ;
    it->second.asDictionary().erase("needsRepair");
    if (!writePropertyListFile(volumesPath_, volumes, PropertyListFormat::Xml))
        return EIO;
    return 0;
}

int VolumeTable::mountVolume(const std::string& volume, const std::string& mountOn) {
    std::string node = volumeName(volume);
    int index = volumeIndex(kDefaultContainer, node);
    if (index <= 2 || !load().count(node))
        return ENOENT;
    if (mountOn.empty() || mountOn[0] != '/')
        return EINVAL;
    for (const auto& mount : mounts_)
        if (mount.mountedFrom == "/dev/" + node || mount.mountOnName == mountOn)
            return EBUSY;
    // Ids apart from the boot mounts' (0x1000004, 0x1000005).
    mounts_.push_back({"/dev/" + node,
                       mountOn,
                       "stratafs",
                       kMountFlagContentProtect,
                       {{0x2000000 + index, 0x1b}}});
    return 0;
}

int VolumeTable::mountImage(const std::string& device, const std::string& mountOn) {
    if (mountOn.empty() || mountOn[0] != '/')
        return EINVAL;
    // Ids apart from the volumes' (0x1000004 on), each new.
    int32_t id = 0x3000000;
    for (const auto& mount : mounts_) {
        if (mount.mountedFrom == "/dev/" + device || mount.mountOnName == mountOn)
            return EBUSY;
        id = std::max(id, mount.fsid.val[0] + 1);
    }
    mounts_.push_back({"/dev/" + device, mountOn, "diskimage", 0, {{id, 0x1c}}});
    return 0;
}

} // namespace platform::simkernel
