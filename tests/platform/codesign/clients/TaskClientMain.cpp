// A client that stays until it is ended, so its task and status can be read from outside.
#include <cstdio>
#include <unistd.h>

int main() {
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
