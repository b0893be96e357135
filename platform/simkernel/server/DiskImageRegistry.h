#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::simkernel {

// The disk-image controller of the driver registry and what hangs under it: for each
// attached image a drive, and under the drive the media object that names its device
// ("BSD Name"). The attached images are the kernel's volatile state (their BSD names in
// attach order); this class reads the registry out of them.
class DiskImageRegistry {
public:
    struct Entry {
        std::string path;
        std::string className;
    };

    explicit DiskImageRegistry(const std::vector<std::string>& images) : images_(images) {}

    static std::string controllerPath();
    // The BSD name the next attached image gets.
    static std::string nextDeviceName(const std::vector<std::string>& images);

    std::optional<std::string> classOf(const std::string& path) const;
    // The children of an entry, or all its descendants (depth first); none for an unknown
    // path.
    std::optional<std::vector<Entry>> children(const std::string& path, bool recursive) const;
    std::optional<Value> property(const std::string& path, const std::string& name) const;

private:
    std::vector<Entry> childrenOf(const std::string& path) const;

    const std::vector<std::string>& images_;
};

} // namespace platform::simkernel
