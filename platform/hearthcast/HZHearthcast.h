#pragma once

#include <cstddef>

// The shared-library browsing framework's interface as its module exports it. Clients do not
// link it: they load "Hearthcast" at run time (JTRWeakLink.h) and look each name up, so a
// missing module leaves them without the caches and the notification.
extern "C" {

// "HZCachesClearedNotification": a `const char* const`, the process-wide notification posted
// after the caches of the browsed libraries were cleared.
// "HZLibraryCacheRootDirectory": the device path of the folder every library cache lies in.
using HZLibraryCacheRootDirectoryFunction = const char* (*)();
// "HZLibraryCacheAllKnownCacheDirectories": calls `each` with the device path of every cache
// folder there is now, in name order.
using HZLibraryCacheAllKnownCacheDirectoriesFunction = void (*)(void (*each)(const char* path,
                                                                             void* context),
                                                                void* context);
}

namespace platform::hearthcast {

inline constexpr const char* kHearthcastFramework = "Hearthcast";
inline constexpr const char* kCachesClearedNotificationName = "HZCachesClearedNotification";
inline constexpr const char* kLibraryCacheRootDirectoryName = "HZLibraryCacheRootDirectory";
inline constexpr const char* kLibraryCacheAllKnownCacheDirectoriesName =
    "HZLibraryCacheAllKnownCacheDirectories";

} // namespace platform::hearthcast
