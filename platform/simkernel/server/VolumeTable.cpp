#include "platform/simkernel/server/VolumeTable.h"

#include "platform/foundation/PropertyList.h"
#include "platform/simkernel/server/BagCrypto.h"

#include <cerrno>

namespace platform::simkernel {

static constexpr size_t kMaxPayload = 4096;

struct BootMount {
    const char* volume;
    const char* mountOn;
    uint32_t flags;
    FileSystemId fsid;
};
static const BootMount kBootMounts[] = {
    {"disk0s1s1", "/", 0, {{0x1000004, 0x1b}}},
    {"disk0s1s2", "/private/var", kMountFlagContentProtect, {{0x1000005, 0x1b}}},
};

VolumeTable::VolumeTable(std::string volumesPath) : volumesPath_(std::move(volumesPath)) {}

Dictionary VolumeTable::load() const {
    auto value = readPropertyListFile(volumesPath_);
    if (!value || !value->isDictionary())
        return {};
    return value->asDictionary();
}

std::string VolumeTable::volumeName(const std::string& volume) {
    constexpr std::string_view kDev = "/dev/";
    if (volume.rfind(kDev, 0) == 0)
        return volume.substr(kDev.size());
    return volume;
}

Status VolumeTable::ensureVolumes() {
    Dictionary volumes = load();
    bool changed = false;
    for (const auto& mount : kBootMounts) {
        if (volumes.count(mount.volume))
            continue;
        volumes[mount.volume] = Dictionary{{"uuid", BagCrypto::randomBytes(16)}};
        changed = true;
    }
    if (!changed)
        return {};
    return writePropertyListFile(volumesPath_, volumes, PropertyListFormat::Xml);
}

void VolumeTable::mountAtBoot() {
    mounts_.clear();
    for (const auto& mount : kBootMounts)
        mounts_.push_back({std::string("/dev/") + mount.volume, mount.mountOn, "stratafs",
                           mount.flags, mount.fsid});
}

static bool holds(const std::string& mountOn, const std::string& path) {
    if (mountOn == "/")
        return true;
    return path == mountOn || path.rfind(mountOn + "/", 0) == 0;
}

const FileSystemStatus* VolumeTable::mountFor(const std::string& devicePath) const {
    const FileSystemStatus* best = nullptr;
    for (const auto& mount : mounts_)
        if (holds(mount.mountOnName, devicePath) &&
            (!best || mount.mountOnName.size() > best->mountOnName.size()))
            best = &mount;
    return best;
}

int VolumeTable::unmount(const FileSystemId& fsid, uint32_t) {
    for (auto it = mounts_.begin(); it != mounts_.end(); ++it) {
        if (!(it->fsid == fsid))
            continue;
        if (it->mountOnName == "/")
            return EBUSY;
        mounts_.erase(it);
        return 0;
    }
    return ENOENT;
}

int VolumeTable::volumeUuid(const std::string& volume, Data* uuid) const {
    Dictionary volumes = load();
    auto it = volumes.find(volumeName(volume));
    if (it == volumes.end())
        return ENOENT;
    const Value* value = it->second.find("uuid");
    if (!value || !value->isData() || value->asData().size() != 16)
        return EIO;
    *uuid = value->asData();
    return 0;
}

int VolumeTable::payload(const std::string& volume, Data* payload) const {
    Dictionary volumes = load();
    auto it = volumes.find(volumeName(volume));
    if (it == volumes.end())
        return ENOENT;
    const Value* value = it->second.find("payload");
    if (!value || !value->isData())
        return kVolumePayloadMissing;
    *payload = value->asData();
    return 0;
}

int VolumeTable::setPayload(const std::string& volume, const Data& payload) {
    if (payload.size() > kMaxPayload)
        return EINVAL;
    Dictionary volumes = load();
    auto it = volumes.find(volumeName(volume));
    if (it == volumes.end() || !it->second.isDictionary())
        return ENOENT;
    it->second.asDictionary()["payload"] = payload;
    if (!writePropertyListFile(volumesPath_, volumes, PropertyListFormat::Xml))
        return EIO;
    return 0;
}

Value VolumeTable::statusValue(const FileSystemStatus& status) {
    return Dictionary{
        {"mountedFrom", status.mountedFrom},    {"mountOnName", status.mountOnName},
        {"typeName", status.typeName},          {"flags", uint64_t(status.flags)},
        {"fsid0", int64_t(status.fsid.val[0])}, {"fsid1", int64_t(status.fsid.val[1])}};
}

Value VolumeTable::mountsValue() const {
    Array mounts;
    for (const auto& mount : mounts_)
        mounts.push_back(statusValue(mount));
    return mounts;
}

void VolumeTable::restoreMounts(const Value& value) {
    if (!value.isArray()) {
        mountAtBoot();
        return;
    }
    mounts_.clear();
    for (const Value& entry : value.asArray()) {
        auto text = [&](const char* key) {
            const Value* v = entry.find(key);
            return v && v->isString() ? v->asString() : std::string();
        };
        auto number = [&](const char* key) {
            const Value* v = entry.find(key);
            return v && v->isInteger() ? v->asInt() : 0;
        };
        FileSystemStatus status{text("mountedFrom"),
                                text("mountOnName"),
                                text("typeName"),
                                uint32_t(number("flags")),
                                {{int32_t(number("fsid0")), int32_t(number("fsid1"))}}};
        if (!status.mountOnName.empty())
            mounts_.push_back(std::move(status));
    }
}

Dictionary VolumeTable::describeVolumes() const {
    Dictionary out;
    for (const auto& [name, volume] : load()) {
        Dictionary d;
        if (const Value* uuid = volume.find("uuid"))
            d["uuid"] = *uuid;
        if (const Value* payload = volume.find("payload"))
            d["payload"] = *payload;
        out[name] = d;
    }
    return out;
}

} // namespace platform::simkernel
