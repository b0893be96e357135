// The Hearthcast module: the names clients look up at run time.
#include "platform/hearthcast/HZHearthcast.h"
#include "platform/hearthcast/HZLibraryCaches.h"

using platform::hearthcast::HZLibraryCaches;

extern "C" {

// A const at namespace scope has internal linkage in C++; this extern declaration makes the symbol
// visible to a lookup by name.
__attribute__((visibility("default"))) extern const char* const HZCachesClearedNotification;
const char* const HZCachesClearedNotification = HZLibraryCaches::kCachesClearedNotification;

__attribute__((visibility("default"))) const char* HZLibraryCacheRootDirectory() {
    return HZLibraryCaches::kRootDirectory;
}

__attribute__((visibility("default"))) void
HZLibraryCacheAllKnownCacheDirectories(void (*each)(const char* path, void* context),
                                       void* context) {
    if (!each)
        return;
    // Each path belongs to a temporary list, so the pointer is good only during the call; a client
    // that keeps it must copy.
    for (const auto& folder : HZLibraryCaches::allKnownCacheDirectories())
        each(folder.c_str(), context);
}

} // extern "C"
