#include "platform/sandbox/UserDirectory.h"

#include "platform/foundation/DevicePath.h"

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

namespace platform::sandbox {

static std::mutex& suffixMutex() {
    static auto* m = new std::mutex;
    return *m;
}

static std::string& suffix() {
    static auto* s = new std::string;
    return *s;
}

bool _set_user_dir_suffix(const char* value) {
    std::string name = value ? value : "";
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    std::lock_guard lock(suffixMutex());
    suffix() = name;
    return true;
}

static std::string userTempDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : DevicePath("/private/tmp");
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::lock_guard lock(suffixMutex());
    return suffix().empty() ? base + "/" : base + "/" + suffix() + "/";
}

size_t confstr(int name, char* buf, size_t len) {
    if (name != _CS_VELBIN_USER_TEMP_DIR)
        return ::confstr(name, buf, len);
    std::string value = userTempDirectory();
    if (buf && len > 0) {
        size_t n = std::min(len - 1, value.size());
        std::memcpy(buf, value.data(), n);
        buf[n] = '\0';
    }
    return value.size() + 1;
}

} // namespace platform::sandbox
