#include "platform/devinfo/SystemVersion.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"

namespace platform::devinfo {

std::optional<Dictionary> copySystemVersionDictionary() {
    auto value = readPropertyListFile(DevicePath(kSystemVersionPath));
    if (!value || !value->isDictionary())
        return std::nullopt;
    return value->asDictionary();
}

} // namespace platform::devinfo
