// Sandbox tokens from the command line:
//   sandboxtokenctl issue <path> <token file>   issues a token, writes it to the file and
//                                               stays until ended (the token names this process)
//   sandboxtokenctl consume <path> <token> <pid> prints the handle (0: refused)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/AtomicFile.h"
#include "platform/sandboxtoken/SandboxExtension.h"

using platform::sandboxtoken::SandboxExtension;

static int issue(const char* path, const char* tokenFile) {
    auto token = SandboxExtension::issueFileToken(path);
    if (!token) {
        std::fprintf(stderr, "sandboxtokenctl: %s\n", token.error().description().c_str());
        return 1;
    }
    if (!platform::writeFileAtomically(tokenFile, *token)) {
        std::fprintf(stderr, "sandboxtokenctl: cannot write %s\n", tokenFile);
        return 1;
    }
    for (;;)
        pause();
}

static int consume(const char* path, const char* token, const char* pidText) {
    char* end = nullptr;
    long pid = std::strtol(pidText, &end, 10);
    if (!*pidText || *end) {
        std::fprintf(stderr, "sandboxtokenctl: not a pid: %s\n", pidText);
        return 64;
    }
    int64_t handle = SandboxExtension::consumeFileToken(path, token, pid_t(pid));
    std::printf("%lld\n", static_cast<long long>(handle));
    return handle >= 1 ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "issue") == 0)
        return issue(argv[2], argv[3]);
    if (argc == 5 && std::strcmp(argv[1], "consume") == 0)
        return consume(argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: sandboxtokenctl issue <path> <token file>\n"
                         "       sandboxtokenctl consume <path> <token> <pid>\n");
    return 64;
}
