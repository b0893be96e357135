// A client of the echo service as its own process: tube_client <service> <hold|ask>.
// "hold" asks once, prints "connected" and stays; "ask" asks once, prints "ok" or
// "error <text>" and exits.
#include "platform/tube/Tube.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <service> <hold|ask>\n", argv[0]);
        return 2;
    }
    auto connection = platform::tube::Connection::create(argv[1]);
    connection->setEventHandler([](const platform::tube::Event&) {});
    connection->resume();
    auto event = connection->sendWithReplySync({{"op", "echo"}, {"value", "hi"}});
    if (event.isError()) {
        std::printf("error %s\n", event.error().localizedDescription().c_str());
        return 1;
    }
    std::printf(std::strcmp(argv[2], "hold") == 0 ? "connected\n" : "ok\n");
    std::fflush(stdout);
    if (std::strcmp(argv[2], "hold") == 0)
        while (true)
            ::pause();
    return 0;
}
