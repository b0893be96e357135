#include "platform/migration/KQPluginWrapper.h"

#include "platform/migration/KQPluginWrapperProtocol.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

// The wrapper links nothing but the C and C++ runtimes: it starts once per plug-in run, and
// the migrator has already checked the library it hands over.
namespace platform::migration {

static int fail(int status, const std::string& why) {
    std::fprintf(stderr, "migrationpluginwrapper: %s\n", why.c_str());
    return status;
}

// Until the migrator shuts its side; false when it sends more than a context may hold.
static bool readContext(std::vector<uint8_t>& bytes) {
    for (;;) {
        uint8_t buffer[4096];
        ssize_t n = ::read(kKQWrapperSocketFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (bytes.size() + size_t(n) > kKQMaxContextBytes)
            return false;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

static void answer(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(kKQWrapperSocketFd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the migrator hears no answer
        done += size_t(n);
    }
}

int KQPluginWrapper::run(int argc, char** argv) {
    if (argc != 2)
        return fail(kKQWrapperExitUsage, "usage: migrationpluginwrapper <bundle path>");
    std::vector<uint8_t> context;
    if (!readContext(context))
        return fail(kKQWrapperExitBadContext, "no context");

    // The file the migrator checked, not whatever the bundle's name points at by now.
    std::string loadPath = "/proc/self/fd/" + std::to_string(kKQWrapperLibraryFd);
    void* handle = ::dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return fail(kKQWrapperExitLoadFailed, std::string(argv[1]) + ": " + ::dlerror());
    ::close(kKQWrapperLibraryFd);
    auto entry =
        reinterpret_cast<KQPluginPerformMigrationFunction>(::dlsym(handle, kKQPluginEntryName));
    if (!entry)
        return fail(kKQWrapperExitLoadFailed,
                    std::string(argv[1]) + ": no entry " + kKQPluginEntryName);

    bool yes = entry(context.data(), context.size()) != 0;
    answer(yes ? kKQWrapperAnswerYes : kKQWrapperAnswerNo);
    return 0;
}

} // namespace platform::migration
