#include "platform/migration/KQPluginWrapper.h"

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ReadWrite.h"
#include "platform/migration/KQPluginFileSystemRep.h"
#include "platform/migration/KQPluginWrapperProtocol.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace platform::migration {

static int fail(int status, const std::string& why) {
    std::fprintf(stderr, "migrationpluginwrapper: %s\n", why.c_str());
    return status;
}

// Until the migrator shuts its side; false when it sends more than a context may hold.
static bool readContext(platform::Data& bytes) {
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

int KQPluginWrapper::run(int argc, char** argv) {
    if (argc != 2)
        return fail(kKQWrapperExitUsage, "usage: migrationpluginwrapper <bundle path>");
    platform::Data context;
    if (!readContext(context) || !platform::readBinaryPropertyList(context))
        return fail(kKQWrapperExitBadContext, "the context is no binary property list");

    auto rep = KQPluginFileSystemRep::repAtPath(argv[1]);
    if (!rep->isBundleValid())
        return fail(kKQWrapperExitInvalidBundle,
                    std::string(argv[1]) + ": " + rep->invalidReason());
    std::string why;
    FileDescriptor library = rep->openVerifiedLibrary(&why);
    if (!library.valid())
        return fail(kKQWrapperExitInvalidBundle, std::string(argv[1]) + ": " + why);

    // The file checked above, not whatever its name points at by now.
    std::string loadPath = "/proc/self/fd/" + std::to_string(library.get());
    void* handle = ::dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return fail(kKQWrapperExitLoadFailed, ::dlerror());
    auto entry =
        reinterpret_cast<KQPluginPerformMigrationFunction>(::dlsym(handle, kKQPluginEntryName));
    if (!entry)
        return fail(kKQWrapperExitLoadFailed, std::string("no entry ") + kKQPluginEntryName);

    bool yes = entry(context.data(), context.size()) != 0;
    platform::writeAll(kKQWrapperSocketFd, yes ? kKQWrapperAnswerYes : kKQWrapperAnswerNo);
    return 0;
}

} // namespace platform::migration
