// A client of the echo service as its own process: tube_client <service> <hold|ask|again>.
// "hold" asks once, prints "connected" and stays; "ask" asks once, prints "ok" or
// "error <text>" and exits; "again" asks once, prints "connected", and at SIGUSR1 asks again
// on the same connection, prints "ok" or "error <text>" and stays.
#include "platform/tube/Tube.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

static bool ask(platform::tube::Connection& connection) {
    auto event = connection.sendWithReplySync({{"op", "echo"}, {"value", "hi"}});
    if (event.isError()) {
        std::printf("error %s\n", event.error().localizedDescription().c_str());
        std::fflush(stdout);
        return false;
    }
    return true;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <service> <hold|ask|again>\n", argv[0]);
        return 2;
    }
    const bool again = std::strcmp(argv[2], "again") == 0;
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    // Waited for, never delivered: a tracer sees no stop for it.
    ::pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
    auto connection = platform::tube::Connection::create(argv[1]);
    connection->setEventHandler([](const platform::tube::Event&) {});
    connection->resume();
    if (!ask(*connection))
        return 1;
    std::printf(std::strcmp(argv[2], "ask") == 0 ? "ok\n" : "connected\n");
    std::fflush(stdout);
    if (again) {
        int signal = 0;
        ::sigwait(&usr1, &signal);
        if (ask(*connection)) {
            std::printf("ok\n");
            std::fflush(stdout);
        }
    }
    if (std::strcmp(argv[2], "ask") != 0)
        while (true)
            ::pause();
    return 0;
}
