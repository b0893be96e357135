#pragma once

#include "platform/prefs/UserDefaults.h"

namespace meridians {

inline constexpr const char* kMeridiansBundleIdentifier = "com.velbin.Meridians";
inline constexpr const char* kSelectedCityKey = "SelectedCity";
inline constexpr const char* kPerformanceTestingEnabledKey = "PerformanceTestingEnabled";

// The app's standard user defaults: its bundle identifier's domain.
platform::prefs::UserDefaults MRDStandardUserDefaults();
bool MRDPerformanceTestingEnabled();

} // namespace meridians
