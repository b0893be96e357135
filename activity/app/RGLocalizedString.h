#pragma once

#include <string>

namespace ringdial {

// The app bundle's string for a key (its table ships beside the program); `english` when the
// bundle has none.
std::string RGLocalizedString(const std::string& key, const std::string& english);
// The same from another strings table of the bundle.
std::string RGLocalizedStringFromTable(const std::string& key, const std::string& table,
                                       const std::string& english);
// The bundle folder the program runs from.
const std::string& RGMainBundlePath();

} // namespace ringdial
