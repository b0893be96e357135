#include <cstdio>
#include <cstring>
#include <string>

#include "tools/watch/WatchCommands.h"

namespace {

struct Command {
    const char* name;
    int (*run)(const std::string& root);
    const char* help;
};

constexpr Command kCommands[] = {
    {"restore", watch::restore, "make a fresh device root (fills in what is missing)"},
    {"boot", watch::boot, "simulate a boot of the watch under the root"},
    {"layout", watch::layout, "list the root's directories"},
    {"answers", watch::answers, "print the device-information answers and the boot count"},
    {"keybags", watch::keybags, "show the lock state and the keybag files (simkernel running)"},
};

int usage() {
    std::fprintf(stderr, "usage: watch <command> <root>\n");
    for (const auto& c : kCommands)
        std::fprintf(stderr, "  %-8s %s\n", c.name, c.help);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return usage();
    for (const auto& c : kCommands) {
        if (std::strcmp(argv[1], c.name) == 0)
            return c.run(argv[2]);
    }
    return usage();
}
