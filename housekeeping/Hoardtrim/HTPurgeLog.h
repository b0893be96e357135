#pragma once

#include "platform/log/Logger.h"

#include <string>

namespace hoardtrim {

// The process's one log handle, subsystem "com.velbin.hoard_purge". The first call fixes its
// category; later calls get that handle whatever category they pass.
const platform::log::Logger& sharedPurgeLog(const std::string& category);
// The handle once made; made with the app-cache service's category when nothing asked first.
const platform::log::Logger& purgeLog();

inline constexpr const char* kHoardPurgeSubsystem = "com.velbin.hoard_purge";
inline constexpr const char* kAppContainerCachesService =
    "com.velbin.mobile.hoard_purge_app_container_caches";
inline constexpr const char* kManagedAssetsService = "com.velbin.mobile.hoard_purge_managed_assets";

} // namespace hoardtrim
