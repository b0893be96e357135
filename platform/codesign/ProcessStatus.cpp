#include "platform/codesign/ProcessStatus.h"

#include "platform/codesign/CodeVerification.h"
#include "platform/codesign/ProcessCode.h"
#include "platform/simkernel/KernelFacilities.h"

#include <cerrno>
#include <cstring>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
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

// The verified identity of the process's executable; -1 with errno when there is none.
static int identityOf(pid_t pid, CodeSigningIdentity* identity) {
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return -1;
    auto verified = verifyProcess(pid);
    // The signature speaks for the process only while nothing else runs in it.
    struct stat executable {};
    if (!verified || ::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &executable) != 0 ||
        !ProcessCode::judge(pid, executable).ok()) {
        errno = ::kill(pid, 0) != 0 && errno == ESRCH ? ESRCH : ENOEXEC;
        return -1;
    }
    *identity = std::move(*verified);
    return 0;
}

static int statusFlags(pid_t pid, void* useraddr) {
    std::string arguments;
    if (!bootArgumentsReadable(&arguments)) {
        errno = EIO;
        return -1;
    }
    uint32_t flags = enforcementSwitchedOff(arguments) ? 0 : kCsStatusEnforcement;
    // An executable without a verified signature is simply no platform binary.
    CodeSigningIdentity identity;
    if (identityOf(pid, &identity) == 0) {
        if (identity.platformBinary)
            flags |= kCsStatusPlatformBinary;
    } else if (errno == ESRCH) {
        return -1;
    }
    std::memcpy(useraddr, &flags, sizeof flags);
    return 0;
}

static int textOffset(pid_t pid, void* useraddr) {
    CodeSigningIdentity identity;
    if (identityOf(pid, &identity) != 0)
        return -1;
    if (!identity.xoSliceOffset) {
        errno = ENOEXEC;
        return -1;
    }
    const uint64_t offset = *identity.xoSliceOffset;
    std::memcpy(useraddr, &offset, sizeof offset);
    return 0;
}

int csops(pid_t pid, unsigned int ops, void* useraddr, size_t usersize) {
    if (pid == 0)
        pid = ::getpid();
    if (pid < 0) {
        errno = ESRCH;
        return -1;
    }
    if (useraddr && ops == kCsOpsStatus && usersize == sizeof(uint32_t))
        return statusFlags(pid, useraddr);
    if (useraddr && ops == kCsOpsTextOffset && usersize == sizeof(uint64_t))
        return textOffset(pid, useraddr);
    errno = EINVAL;
    return -1;
}

} // namespace platform::codesign
