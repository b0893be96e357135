#include "appinstall/FRYProcessName.h"

#include <unistd.h>

namespace appinstall {

std::string FRYProcessNameForPID(pid_t pid) {
    char path[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    ssize_t length = ::readlink(link.c_str(), path, sizeof(path));
    if (length < 1)
        return "Unknown Process Name";
    std::string executable(path, size_t(length));
    auto slash = executable.rfind('/');
    return slash == std::string::npos ? executable : executable.substr(slash + 1);
}

} // namespace appinstall
