#pragma once

#include "platform/purge/HoardpurgeRegister.h"

// The purge service's library as programs load it at run time: its device path and the
// names it exports. Each export has the type of the function of the same name in
// HoardpurgeRegister.h, Hoardpurge.h or Stashcare.h.
namespace platform::purge {

inline constexpr const char* kHoardpurgeLibraryPath =
    "/System/Library/PrivateFrameworks/Hoardpurge.framework/Hoardpurge";

inline constexpr const char* kHoardpurgeRegisterName = "HoardpurgeRegister";
inline constexpr const char* kHoardpurgeRegisterCallbackName = "HoardpurgeRegisterCallback";
inline constexpr const char* kHoardpurgeAutoPurgeAllowedName = "HoardpurgeAutoPurgeAllowed";
inline constexpr const char* kHoardpurgeCopyItemizedPurgeableSpaceWithInfoName =
    "HoardpurgeCopyItemizedPurgeableSpaceWithInfo";
inline constexpr const char* kHoardpurgeUserManagedAssetsPurgeableName =
    "HoardpurgeUserManagedAssetsPurgeable";
inline constexpr const char* kStashcareEnumerateAssetsName = "StashcareEnumerateAssets";
inline constexpr const char* kStashcareRemoveName = "StashcareRemove";

using HoardpurgeRegisterFunction = decltype(&HoardpurgeRegister);
using HoardpurgeRegisterCallbackFunction = decltype(&HoardpurgeRegisterCallback);

} // namespace platform::purge
