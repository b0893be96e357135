#include "containers/launch/QRVServiceDefinition.h"

#include "containers/upcall/QRVUpcallServer.h"
#include "platform/daemon/InstallDefinition.h"

namespace crated {

using platform::Dictionary;

Dictionary QRVServiceDefinition(const std::string& program) {
    // svcmgr holds the kernel's upcall port too, so an upcall starts crated and waits in the
    // port while crated restarts.
    return Dictionary{{"Identifier", kQRVServiceLabel},
                      {"Executable", program},
                      {"Services", Dictionary{{"com.velbin.crated", true}}},
                      {"UpcallPorts", Dictionary{{kQRVUpcallPortName, true}}},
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
