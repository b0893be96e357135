// Sets an application's process state for every monitor on the device:
//   appstatectl set <bundle id> <state>
#include "platform/appstate/TRXApplicationStateMonitor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 4 || std::strcmp(argv[1], "set") != 0) {
        std::fprintf(stderr, "usage: appstatectl set <bundle id> <state>\n");
        return 64;
    }
    char* end = nullptr;
    unsigned long long state = std::strtoull(argv[3], &end, 10);
    if (!*argv[3] || *end) {
        std::fprintf(stderr, "appstatectl: not a state: %s\n", argv[3]);
        return 64;
    }
    auto set = platform::appstate::TRXApplicationStateMonitor::setApplicationStateForTesting(
        argv[2], state);
    if (!set) {
        std::fprintf(stderr, "appstatectl: %s\n", set.error().description().c_str());
        return 1;
    }
    return 0;
}
