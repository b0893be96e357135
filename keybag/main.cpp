// lockvaultd: the keybag daemon. "--init" makes the early-boot pass; any other command line
// runs the daemon.
#include "keybag/daemon/LVStartup.h"

#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--init") == 0)
        return lockvaultd::lockvaultd_early_boot();
    return lockvaultd::lockvaultd_daemon();
}
