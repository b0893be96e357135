/*
 * Checks the arguments and any armed fault, then builds a token as a heap string that the caller
 * owns.
 */
#include "platform/sandbox/SandboxExtensionIssue.h"

#include "platform/foundation/Uuid.h"
#include "platform/simkernel/KernelFacilities.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace platform::sandbox {

char* sandbox_extension_issue_file(const char* extensionClass, const char* path, uint32_t flags) {
    if (!extensionClass || !*extensionClass || !path || !*path || flags != 0) {
        errno = EINVAL;
        return nullptr;
    }
    if (int armed = simkernel::takeFault(kSandboxExtensionIssueFault)) {
        errno = armed;
        return nullptr;
    }
    // Unique per issue, so no two grants share a token.
    std::string token = Uuid::random().string() + ";" + extensionClass + ";" + path;
    // strdup allocates with malloc, which matches the caller's free(). With the path last, a
    // semicolon inside it does not disturb the fields before it.
    return ::strdup(token.c_str());
}

} // namespace platform::sandbox
