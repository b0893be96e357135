#pragma once

#include <string>

namespace meridians {

// The app bundle's Localizable table's text for key, else `value`.
std::string MRDLocalizedString(const std::string& key, const std::string& value);

} // namespace meridians
