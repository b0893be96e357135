#include "platform/pluginhost/bulletin/launch/BulletinHostServiceDefinition.h"

#include "platform/daemon/InstallDefinition.h"
#include "platform/pluginhost/bulletin/BulletinHostProtocol.h"

namespace platform::pluginhost::bulletin {

Dictionary BulletinHostServiceDefinition(const std::string& host, const std::string& bundle,
                                         const std::string& principal) {
    return Dictionary{{"Identifier", kBulletinHostLabel},
                      {"Executable", host},
                      {"Arguments", Array{bundle, principal}},
                      {"Services", Dictionary{{kBulletinHostControlService, true}}},
                      {"User", int64_t(501)},
                      {"StartOnRequest", false},
                      {"StartWhenLoaded", true},
                      {"RestartOnExit", true}};
}

std::string BulletinHostBuiltHostPath() {
    return BULLETINHOST_PATH;
}

std::string BulletinHostBuiltBundlePath() {
    return RINGFEED_BUNDLE_PATH;
}

Status BulletinHostInstallServiceDefinition(const std::string& hostRoot) {
    if (BulletinHostBuiltBundlePath().empty())
        return {};
    return daemon::installDefinition(
        hostRoot,
        BulletinHostServiceDefinition(BulletinHostBuiltHostPath(), BulletinHostBuiltBundlePath()));
}

} // namespace platform::pluginhost::bulletin
