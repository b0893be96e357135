#include "platform/tube/ExtensionSDK.h"

#include <string>

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"

namespace platform::tube {

static bool isPlainName(const std::string& name) {
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::optional<Value> tube_copy_extension_sdk_entry(const char* extensionPointIdentifier) {
    if (!extensionPointIdentifier || !isPlainName(extensionPointIdentifier))
        return std::nullopt;
    auto entry = readPropertyListFile(DevicePath(std::string(kExtensionSDKDirectory) + "/" +
                                                 extensionPointIdentifier + ".plist"));
    if (!entry)
        return std::nullopt;
    return *entry;
}

} // namespace platform::tube
