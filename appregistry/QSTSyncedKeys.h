#pragma once

#include <string>
#include <unordered_set>

namespace appregistry {

// The store-metadata keys of an app.
inline constexpr const char* QSTVendorNameKey = "artistName";
inline constexpr const char* QSTItemNameKey = "itemName";

// The keys of an app that travel to the phone; each call returns a new set.
std::unordered_set<std::string> QSTSyncedInfoPlistKeys();
std::unordered_set<std::string> QSTSyncedLocalizedInfoPlistKeys();
std::unordered_set<std::string> QSTSyncedCantrelPlistKeys();

} // namespace appregistry
