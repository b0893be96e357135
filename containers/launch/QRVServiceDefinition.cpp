#include "containers/launch/QRVServiceDefinition.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/svcmgr/Protocol.h"

#include <filesystem>

namespace crated {

using platform::Dictionary;

Dictionary QRVServiceDefinition(const std::string& program) {
    // The upcall port joins "Services" once it is served.
    return Dictionary{{"Identifier", kQRVServiceLabel},
                      {"Executable", program},
                      {"Services", Dictionary{{"com.velbin.crated", true}}},
                      {"StartOnRequest", true}};
}

std::string QRVBuiltProgramPath() {
    return CRATED_PROGRAM_PATH;
}

platform::Status QRVInstallServiceDefinition(const std::string& hostRoot) {
    const std::string directory = hostRoot + platform::svcmgr::protocol::kDefinitionsDevicePath;
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec)
        return platform::Error::posix(ec.value(), "cannot make " + directory);
    return platform::writePropertyListFile(
        directory + "/" + kQRVServiceLabel + ".plist",
        platform::Value(QRVServiceDefinition(QRVBuiltProgramPath())),
        platform::PropertyListFormat::Xml);
}

} // namespace crated
