#include "containers/launch/QRVServiceDefinition.h"

#include "platform/daemon/InstallDefinition.h"

namespace crated {

using platform::Dictionary;

Dictionary QRVServiceDefinition(const std::string& program) {
    // No upcall port among the services: crated listens on it itself.
    return Dictionary{{"Identifier", kQRVServiceLabel},
                      {"Executable", program},
                      {"Services", Dictionary{{"com.velbin.crated", true}}},
                      {"StartOnRequest", true}};
}

std::string QRVBuiltProgramPath() {
    return CRATED_PROGRAM_PATH;
}

platform::Status QRVInstallServiceDefinition(const std::string& hostRoot) {
    return platform::daemon::installDefinition(hostRoot,
                                               QRVServiceDefinition(QRVBuiltProgramPath()));
}

} // namespace crated
