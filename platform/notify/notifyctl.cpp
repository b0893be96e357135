// notifyctl: posts, reads and sets notifications from the command line, for tests and people.
#include "platform/notify/Notify.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace notify = platform::notify;

struct Command {
    const char* name;
    int minArgs;
    const char* usage;
    int (*run)(int argc, char** argv);
};

static int report(uint32_t status) {
    if (status == NOTIFY_STATUS_OK)
        return EXIT_SUCCESS;
    std::fprintf(stderr, "notifyctl: status %u\n", status);
    return EXIT_FAILURE;
}

// KEY=VALUE arguments make a payload of strings.
static int post(int argc, char** argv) {
    if (argc == 1)
        return report(notify_post(argv[0]));
    platform::Dictionary info;
    for (int i = 1; i < argc; ++i) {
        const char* eq = std::strchr(argv[i], '=');
        if (!eq) {
            std::fprintf(stderr, "notifyctl: expected KEY=VALUE, got %s\n", argv[i]);
            return EXIT_FAILURE;
        }
        info[std::string(argv[i], size_t(eq - argv[i]))] = std::string(eq + 1);
    }
    return report(notify::postWithUserInfo(argv[0], info));
}

static int get(int, char** argv) {
    uint64_t state = 0;
    uint32_t status = notify::getState(argv[0], &state);
    if (status == NOTIFY_STATUS_OK)
        std::printf("%llu\n", (unsigned long long)state);
    return report(status);
}

static int set(int, char** argv) {
    return report(notify::setState(argv[0], std::strtoull(argv[1], nullptr, 0)));
}

static int names(int, char**) {
    for (const auto& name : notify::registeredNames())
        std::printf("%s\n", name.c_str());
    return EXIT_SUCCESS;
}

static int wait(int, char** argv) {
    auto timeout = std::chrono::duration<double>(std::atof(argv[1]));
    platform::Dictionary info;
    if (!notify::waitForPost(argv[0],
                             std::chrono::duration_cast<platform::Clock::Duration>(timeout), &info))
        return EXIT_FAILURE;
    std::printf("%s\n", platform::Value(info).description().c_str());
    return EXIT_SUCCESS;
}

static constexpr Command kCommands[] = {
    {"post", 1, "post NAME [KEY=VALUE ...]", post},
    {"get", 1, "get NAME", get},
    {"set", 2, "set NAME VALUE", set},
    {"names", 0, "names", names},
    {"wait", 2, "wait NAME SECONDS", wait},
};

static int usage() {
    for (const auto& c : kCommands)
        std::fprintf(stderr, "usage: notifyctl %s\n", c.usage);
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    for (const auto& c : kCommands) {
        if (std::strcmp(argv[1], c.name) != 0)
            continue;
        if (argc - 2 < c.minArgs)
            return usage();
        return c.run(argc - 2, argv + 2);
    }
    return usage();
}
