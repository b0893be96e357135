/*
 * Answers registry lookups for attached disk images by deriving paths from positions in the
 * images_ vector; no tree is stored. The image at index 0 named disk2 gets a drive path ending in
 * "@0" and, below it, a media path ending in "@disk2". classOf() decides whether a path exists,
 * childrenOf() yields one level and children() recurses over it. The vector is held by reference,
 * so it must outlive the registry, and lookups see its current contents.
 */
#include "platform/simkernel/server/DiskImageRegistry.h"

#include "platform/simkernel/KernelClient.h"

namespace platform::simkernel {

static std::string drivePath(size_t unit) {
    return DiskImageRegistry::controllerPath() + "/" + kDiskImageDriveClassName + "@" +
           std::to_string(unit);
}

static std::string mediaPath(size_t unit, const std::string& device) {
    return drivePath(unit) + "/" + kMediaClassName + "@" + device;
}

std::string DiskImageRegistry::controllerPath() {
    return std::string(kDiskImageControllerRegistryPath);
}

// The number follows from the count alone: with no image attached the result is disk2, with one it
// is disk3.
std::string DiskImageRegistry::nextDeviceName(const std::vector<std::string>& images) {
    // disk0 is the device's own storage, disk1 its container.
    return "disk" + std::to_string(images.size() + 2);
}

std::optional<std::string> DiskImageRegistry::classOf(const std::string& path) const {
    if (path == controllerPath())
        return std::string(kDiskImageControllerClassName);
    for (size_t unit = 0; unit < images_.size(); ++unit) {
        if (path == drivePath(unit))
            return std::string(kDiskImageDriveClassName);
        if (path == mediaPath(unit, images_[unit]))
            return std::string(kMediaClassName);
    }
    return std::nullopt;
}

std::vector<DiskImageRegistry::Entry> DiskImageRegistry::childrenOf(const std::string& path) const {
    std::vector<Entry> out;
    if (path == controllerPath()) {
        for (size_t unit = 0; unit < images_.size(); ++unit)
            out.push_back({drivePath(unit), kDiskImageDriveClassName});
        return out;
    }
    for (size_t unit = 0; unit < images_.size(); ++unit) {
        if (path == drivePath(unit))
            out.push_back({mediaPath(unit, images_[unit]), kMediaClassName});
    }
    return out;
}

std::optional<std::vector<DiskImageRegistry::Entry>>
DiskImageRegistry::children(const std::string& path, bool recursive) const {
    // childrenOf() returns an empty list for a leaf and for an unknown path alike, so this check
    // is what tells the two apart.
    if (!classOf(path))
        return std::nullopt;
    std::vector<Entry> out;
    for (const Entry& child : childrenOf(path)) {
        out.push_back(child);
        if (!recursive)
            continue;
        // The child path came from childrenOf(), so classOf() knows it and the optional is set.
        // The recursion ends at the media objects, which have no children.
        auto below = children(child.path, true);
        out.insert(out.end(), below->begin(), below->end());
    }
    return out;
}

std::optional<Value> DiskImageRegistry::property(const std::string& path,
                                                 const std::string& name) const {
    for (size_t unit = 0; unit < images_.size(); ++unit) {
        if (path == mediaPath(unit, images_[unit]) && name == kMediaBSDNameKey)
            return Value(images_[unit]);
    }
    return std::nullopt;
}

} // namespace platform::simkernel
