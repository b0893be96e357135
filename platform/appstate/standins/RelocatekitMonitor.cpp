// The migration monitor's stand-in: shows nothing, and leaves (exit 0) when
// "com.velbin.RelocatekitMonitor.terminate" is posted.
#include "platform/dispatch/Queue.h"
#include "platform/notify/Notify.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>

int main() {
    std::mutex mutex;
    std::condition_variable asked;
    bool leave = false;
    int token = 0;
    auto queue = platform::dispatch::Queue::serial("com.velbin.RelocatekitMonitor");
    uint32_t status = notify_register_dispatch("com.velbin.RelocatekitMonitor.terminate", &token,
                                               queue, [&](int) {
                                                   std::lock_guard guard(mutex);
                                                   leave = true;
                                                   asked.notify_all();
                                               });
    if (status != NOTIFY_STATUS_OK) {
        std::fprintf(stderr, "RelocatekitMonitor: cannot register (%u)\n", status);
        return 1;
    }
    std::unique_lock guard(mutex);
    asked.wait(guard, [&] { return leave; });
    return 0;
}
