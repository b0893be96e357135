#include "platform/codesign/ProcessStatus.h"

#include "platform/simkernel/KernelFacilities.h"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>

namespace platform::codesign {

static bool bootArgumentsReadable(std::string* arguments) {
    char buffer[4096];
    size_t length = sizeof buffer;
    if (simkernel::sysctlByName("kern.bootargs", buffer, &length, nullptr, 0) != 0)
        return false;
    arguments->assign(buffer, ::strnlen(buffer, length));
    return true;
}

static bool enforcementSwitchedOff(const std::string& arguments) {
    std::istringstream words(arguments);
    std::string word;
    while (words >> word) {
        if (word == kCsEnforcementOffBootArgument)
            return true;
    }
    return false;
}

int csops(pid_t pid, unsigned int ops, void* useraddr, size_t usersize) {
    if (pid != 0 && pid != ::getpid()) {
        errno = ESRCH;
        return -1;
    }
    if (ops != kCsOpsStatus || !useraddr || usersize != sizeof(uint32_t)) {
        errno = EINVAL;
        return -1;
    }
    std::string arguments;
    if (!bootArgumentsReadable(&arguments)) {
        errno = EIO;
        return -1;
    }
    const uint32_t flags = enforcementSwitchedOff(arguments) ? 0 : kCsStatusEnforcement;
    std::memcpy(useraddr, &flags, sizeof flags);
    return 0;
}

} // namespace platform::codesign
