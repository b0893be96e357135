#pragma once

// The keys of the dictionaries exchanged between the purge service and the owners of
// purgeable data registered with it; every owner uses the same ones.
namespace platform::purge {

inline constexpr const char* kHoardpurgeRequiredEntitlementsKey =
    "HOARD_PURGE_REQUIRED_ENTITLEMENTS";
inline constexpr const char* kHoardpurgeOperationsKey = "HOARD_PURGE_OPERATIONS";
inline constexpr const char* kHoardpurgePurgeOperation = "HOARD_PURGE_PURGE_OPERATION";
inline constexpr const char* kHoardpurgePurgeableOperation = "HOARD_PURGE_PURGEABLE_OPERATION";
inline constexpr const char* kHoardpurgeCancelOperation = "HOARD_PURGE_PURGE_CANCEL_OPERATION";
inline constexpr const char* kHoardpurgeVolumeKey = "HOARD_PURGE_VOLUME";
inline constexpr const char* kHoardpurgeAmountKey = "HOARD_PURGE_AMOUNT";
inline constexpr const char* kHoardpurgeUrgencyKey = "HOARD_PURGE_URGENCY";
inline constexpr const char* kHoardpurgeErrorKey = "HOARD_PURGE_ERROR";
inline constexpr const char* kHoardpurgeTotalAvailableKey = "HOARD_PURGE_TOTAL_AVAILABLE";
// A notification for the owner: its info dictionary under this key, instead of operations.
inline constexpr const char* kHoardpurgeNotificationKey = "HOARD_PURGE_NOTIFICATION";

// What a caller must hold when a registration names no entitlements of its own.
inline constexpr const char* kHoardpurgeServiceEntitlement =
    "com.velbin.private.hoardpurge.service";

} // namespace platform::purge
