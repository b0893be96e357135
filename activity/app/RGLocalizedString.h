#pragma once

#include <string>

namespace ringdial {

// The app bundle's string for a key (its English value ships beside the program); the key
// itself when the bundle has none.
std::string RGLocalizedString(const std::string& key);
// The bundle folder the program runs from.
const std::string& RGMainBundlePath();

} // namespace ringdial
