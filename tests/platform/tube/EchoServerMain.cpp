// The echo service as its own process: tube_echo_server <service> [--delegate] [--refuse].
// Prints "ready <pid>" once it listens, or "error <text>" and exits 2.
#include "platform/dispatch/RunLoop.h"
#include "tests/platform/tube/EchoService.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <service> [--delegate] [--refuse]\n", argv[0]);
        return 2;
    }
    tubetest::EchoService::Options options;
    for (int i = 2; i < argc; ++i) {
        options.useDelegate = options.useDelegate || !std::strcmp(argv[i], "--delegate");
        options.refuseAll = options.refuseAll || !std::strcmp(argv[i], "--refuse");
    }
    options.useDelegate = options.useDelegate || options.refuseAll;
    auto service = tubetest::EchoService::start(argv[1], options);
    if (!service.ok()) {
        std::printf("error %s\n", service.error().localizedDescription().c_str());
        return 2;
    }
    std::printf("ready %d\n", int(::getpid()));
    std::fflush(stdout);
    platform::dispatch::runMain();
}
