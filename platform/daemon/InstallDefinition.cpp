#include "platform/daemon/InstallDefinition.h"

#include "platform/foundation/PropertyList.h"
#include "platform/svcmgr/Protocol.h"

#include <cerrno>
#include <filesystem>

namespace platform::daemon {

static bool usableFileName(const std::string& label) {
    return !label.empty() && label != "." && label != ".." &&
           label.find('/') == std::string::npos && label.find('\0') == std::string::npos;
}

Status installDefinition(const std::string& hostRoot, const Dictionary& definition) {
    auto label = definition.find("Identifier");
    if (label == definition.end() || !label->second.isString() ||
        !usableFileName(label->second.asString()))
        return Error::posix(EINVAL,
                            "a service definition needs an Identifier usable as a file name");
    const std::string directory = hostRoot + svcmgr::protocol::kDefinitionsDevicePath;
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec)
        return Error::posix(ec.value(), "cannot make " + directory);
    return writePropertyListFile(directory + "/" + label->second.asString() + ".plist",
                                 Value(definition), PropertyListFormat::Xml);
}

} // namespace platform::daemon
