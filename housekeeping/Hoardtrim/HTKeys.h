#pragma once

#include "platform/purge/HoardpurgeKeys.h"

// The names Hoardtrim's two purge services use beside the purge service's shared keys.
namespace hoardtrim {

inline constexpr const char* kPeriodicOperation = "HOARD_PURGE_PERIODIC_OPERATION";
inline constexpr const char* kAnalyticsReportOperation = "HOARD_PURGE_ANALYTICS_REPORT";
inline constexpr const char* kServiceRequestOperation = "HOARD_PURGE_SERVICE_REQUEST_OPERATION";

// What a caller of either service must hold, in this order.
inline constexpr const char* kRequiredEntitlements[] = {
    "PURGE_ENTITLEMENT", "PURGEABLE_ENTITLEMENT", "CANCEL_PURGE_ENTITLEMENT",
    "SERVICE_REQUEST_ENTITLEMENT"};

// A cache entry (one per cache directory) and the inventory around them.
inline constexpr const char* kCacheInfoCachePathKey = "CacheInfoCachePathKey";
inline constexpr const char* kCacheInfoDUSizeKey = "CacheInfoDUSizeKey";
inline constexpr const char* kCacheInfoContainerIDKey = "CacheInfoContainerIDKey";
inline constexpr const char* kCacheInfoBndlIDsKey = "CacheInfoBndlIDsKey";
inline constexpr const char* kCacheInfoPlugInID = "CacheInfoPlugInID";
inline constexpr const char* kCacheInfoIsKioskstalAppKey = "kCacheInfoIsKioskstalAppKey";
inline constexpr const char* kCacheInfoLastUsedDateKey = "kCacheInfoLastUsedDateKey";
inline constexpr const char* kCacheInfoDUSizeTotalKey = "CacheInfoDUSizeTotalKey";
// Stands for a bundle without identifier: an entry that holds it is never emptied.
inline constexpr const char* kCacheInfoDoNotDelete = "CacheInfoDoNotDelete";

// The statistics of one app in the analytics report.
inline constexpr const char* kAppBundleNameKey = "appBundle_name";
inline constexpr const char* kBundleContainerSizeKey = "bundleContainer_size";
inline constexpr const char* kCacheDirSizeKey = "cacheDir_size";
inline constexpr const char* kCacheDirNumFilesKey = "cacheDir_numFiles";
inline constexpr const char* kTmpDirSizeKey = "tmpDir_size";
inline constexpr const char* kTmpDirNumFilesKey = "tmpDir_numFiles";
inline constexpr const char* kDataContainerSizeKey = "dataContainer_size";

inline constexpr const char* kInfoNotADictionaryError = "operation info is not a dictionary";

} // namespace hoardtrim
