// sandbox_probe wait              stays until killed (a process whose sandbox is checked)
// sandbox_probe init              enters the daemon's named profile, prints the result
// sandbox_probe tempdir [suffix]  prints the per-user temporary directory
#include "platform/sandbox/SandboxCheck.h"
#include "platform/sandbox/UserDirectory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace sb = platform::sandbox;

static int init() {
    char* error = nullptr;
    int rc = sb::sandbox_init("com.velbin.grantd", sb::SANDBOX_NAMED, &error);
    int saved = errno;
    std::printf("sandbox_init=%d errno=%d error=%s\n", rc, rc ? saved : 0, error ? error : "");
    sb::sandbox_free_error(error);
    return 0;
}

static int tempdir(const char* suffix) {
    if (suffix && !sb::_set_user_dir_suffix(suffix)) {
        std::printf("suffix refused errno=%d\n", errno);
        return 0;
    }
    char buffer[1024] = {};
    size_t n = sb::confstr(sb::_CS_VELBIN_USER_TEMP_DIR, buffer, sizeof buffer);
    std::printf("confstr=%zu %s\n", n, buffer);
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "wait") == 0) {
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    if (argc == 2 && std::strcmp(argv[1], "init") == 0)
        return init();
    if (argc >= 2 && std::strcmp(argv[1], "tempdir") == 0)
        return tempdir(argc >= 3 ? argv[2] : nullptr);
    return 2;
}
