#include "tools/watch/RootChecks.h"

#include "platform/notify/NotifyProtocol.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/svcmgr/LocalSocket.h"
#include "platform/svcmgr/Protocol.h"
#include "platform/tube/ServiceSocket.h"

#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace watch {

namespace fs = std::filesystem;

constexpr const char* kReleaseRecordDevicePath = "/System/Library/CoreServices/ReleaseRecord.plist";

bool isDeviceRoot(const std::string& root) {
    struct stat st {};
    return ::stat((root + kReleaseRecordDevicePath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The device's users are neither the owner nor in the group of a host folder: only the
// search bit for others lets them through.
static bool othersMayEnter(const fs::path& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) != 0 || (st.st_mode & S_IXOTH);
}

std::string folderDeviceUsersCannotEnter(const std::string& root) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(root, ec);
    if (ec)
        return {};
    std::vector<fs::path> folders;
    for (fs::path p = absolute.lexically_normal(); !p.empty(); p = p.parent_path()) {
        if (p.filename().empty() && p != p.root_path()) // a trailing "/"
            continue;
        folders.push_back(p);
        if (p == p.root_path())
            break;
    }
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        if (!othersMayEnter(*it))
            return it->string();
    return {};
}

bool kernelServes(const std::string& root) {
    return platform::svcmgr::LocalSocket::isLive(
        root + platform::tube::ServiceSocket::kDirectoryDevicePath + "/" +
        platform::simkernel::kSimKernelServiceName);
}

std::string whatRunsOn(const std::string& root) {
    namespace svcmgr = platform::svcmgr;
    if (svcmgr::LocalSocket::isLive(root + svcmgr::protocol::kSocketDevicePath))
        return "svcmgr answers on its socket";
    if (kernelServes(root))
        return "simkernel answers on its socket";
    if (svcmgr::LocalSocket::isLive(root + platform::notify::protocol::kHubSocketDevicePath))
        return "crierd answers on its socket";
    return {};
}

bool bootTasksRanThisBoot(const std::string& root) {
    std::error_code ec;
    return !fs::is_empty(root + platform::svcmgr::protocol::kBootTasksDoneDevicePath, ec) && !ec;
}

} // namespace watch
