#include "platform/svcmgr/Protocol.h"

#include "platform/foundation/DevicePath.h"

namespace platform::svcmgr::protocol {

std::string serviceSocketPath(const std::string& serviceName) {
    return DevicePath(std::string(kTubeDirectoryDevicePath) + "/" + serviceName);
}

std::string svcmgrSocketPath() {
    return DevicePath(kSocketDevicePath);
}

std::string pidFilePath() {
    return DevicePath(kPidFileDevicePath);
}

std::string logPathOf(const std::string& label) {
    return DevicePath(std::string(kLogDirectoryDevicePath) + "/" + label + ".log");
}

} // namespace platform::svcmgr::protocol
