/*
 * Builds the paths of svcmgr's own files and of service sockets from fixed device paths plus a
 * label or service name; service sockets go through tube's own path function.
 */
#include "platform/svcmgr/Protocol.h"

#include "platform/foundation/DevicePath.h"
#include "platform/tube/ServiceSocket.h"

#include <string_view>

namespace platform::svcmgr::protocol {

// Service socket paths come from tube, so a different directory here must stop the build.
static_assert(std::string_view(kTubeDirectoryDevicePath) ==
              tube::ServiceSocket::kDirectoryDevicePath);

std::string serviceSocketPath(const std::string& serviceName) {
    return tube::ServiceSocket::pathFor(serviceName);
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

std::string bootTaskDonePathOf(const std::string& label) {
    return DevicePath(std::string(kBootTasksDoneDevicePath) + "/" + label);
}

} // namespace platform::svcmgr::protocol
