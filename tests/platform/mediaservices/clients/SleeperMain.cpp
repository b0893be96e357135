// mediaservices_sleeper_fixture: waits until it is ended; a process to look up by name.
#include <unistd.h>

int main() {
    for (;;)
        ::pause();
}
