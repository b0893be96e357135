// The migration monitor's stand-in: shows nothing, and leaves (exit 0) when
// "com.velbin.RelocatekitMonitor.terminate" is posted.
#include "platform/dispatch/Queue.h"
#include "platform/notify/Notify.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main() {
    int token = 0;
    auto queue = platform::dispatch::Queue::serial("com.velbin.RelocatekitMonitor");
    // It leaves from the handler: nothing is torn down under the thread that delivers it.
    uint32_t status =
        notify_register_dispatch("com.velbin.RelocatekitMonitor.terminate", &token, queue, [](int) {
            std::fflush(nullptr);
            std::_Exit(0);
        });
    if (status != NOTIFY_STATUS_OK) {
        std::fprintf(stderr, "RelocatekitMonitor: cannot register (%u)\n", status);
        return 1;
    }
    for (;;)
        ::pause();
}
