/*
 * Issues statistics requests for the data volume through one static buffer, which holds the answer
 * until the next request.
 */
#include "housekeeping/Chorewheel/FileSystemInfoRequest.h"

#include "platform/foundation/DevicePath.h"

#include <cerrno>
#include <cstring>

namespace chorewheel {

platform::fs::FileSystemStatisticsRequest& fsInfoRequest() {
    static platform::fs::FileSystemStatisticsRequest request;
    return request;
}

std::string dataVolumePath() {
    return platform::DevicePath("/private/var");
}

int get_fs_info(uint32_t selector) {
    auto& request = fsInfoRequest();
    // Wipes the last answer, so a caller has to copy its figures out before it asks for another
    // selector.
    std::memset(&request, 0, sizeof request);
    request.requestType = selector;
    request.version = 1;
    request.flags = 0;
    if (platform::fs::fsctl(dataVolumePath().c_str(), platform::fs::kFileSystemStatisticsCommand,
                            &request, 0) != 0)
        return errno;
    return 0;
}

} // namespace chorewheel
