#include "platform/tube/ExtensionSDK.h"

#include <array>
#include <filesystem>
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

Status installExtensionPoints(const std::string& hostRoot) {
    static constexpr std::array<const char*, 5> kPoints = {
        "com.velbin.dialkit", "com.velbin.intents-service", "com.velbin.intents-ui-service",
        "com.velbin.message-payload-provider", "com.velbin.fileprovider-nonui"};
    const std::string directory = hostRoot + kExtensionSDKDirectory;
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec)
        return Error::posix(ec.value(), "cannot make " + directory);
    for (const char* point : kPoints) {
        Dictionary defaults{{"JXExtension", Dictionary{{"JXExtensionAttributes",
                                                        Dictionary{{"JXExtensionPointName", point},
                                                                   {"JXExtensionPointVersion", "1.0"}}}}}};
        if (auto written = writePropertyListFile(directory + "/" + point + ".plist", Value(defaults),
                                                 PropertyListFormat::Binary);
            !written)
            return written;
    }
    return {};
}

} // namespace platform::tube
