// mediaservices_hearthcast_client: what a client finds of the Hearthcast framework, one fact
// a line; with "listen", waits for the caches-cleared notification named by the framework.
#include "platform/dispatch/Queue.h"
#include "platform/hearthcast/HZHearthcast.h"
#include "platform/mediaservices/JTRWeakLink.h"
#include "platform/notify/Notify.h"

#include <cstdio>
#include <future>
#include <mutex>
#include <string>

namespace hz = platform::hearthcast;

int main(int argc, char** argv) {
    std::printf("exists=%d\n", JTRFrameworkExists(hz::kHearthcastFramework));
    auto name =
        JTRWeakLinkStringConstant(hz::kCachesClearedNotificationName, hz::kHearthcastFramework);
    std::printf("notification=%s\n", name ? name->c_str() : "(none)");
    auto root = reinterpret_cast<HZLibraryCacheRootDirectoryFunction>(
        JTRWeakLinkSymbol(hz::kLibraryCacheRootDirectoryName, hz::kHearthcastFramework));
    std::printf("root=%s\n", root ? root() : "(none)");
    auto all = reinterpret_cast<HZLibraryCacheAllKnownCacheDirectoriesFunction>(
        JTRWeakLinkSymbol(hz::kLibraryCacheAllKnownCacheDirectoriesName, hz::kHearthcastFramework));
    if (all)
        all([](const char* path, void*) { std::printf("cache=%s\n", path); }, nullptr);
    std::printf("missing=%d\n",
                JTRWeakLinkSymbol("HZNoSuchSymbol", hz::kHearthcastFramework) != nullptr);
    std::fflush(stdout);
    if (argc < 2 || std::string(argv[1]) != "listen" || !name)
        return 0;
    std::promise<void> cleared;
    std::once_flag once;
    int token = 0;
    notify_register_dispatch(name->c_str(), &token, platform::dispatch::Queue::serial("listen"),
                             [&](int) { std::call_once(once, [&] { cleared.set_value(); }); });
    std::printf("listening\n");
    std::fflush(stdout);
    cleared.get_future().wait();
    std::printf("cleared\n");
    std::fflush(stdout);
    return 0;
}
