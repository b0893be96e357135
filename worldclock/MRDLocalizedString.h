#pragma once

#include <optional>
#include <string>

namespace meridians {

// The app bundle's Localizable table's text for key, else `value`.
std::string MRDLocalizedString(const std::string& key, const std::string& value);

// A text that wins over the table's, as a localisation under test or preview gives it; none
// removes it.
void MRDSetLocalizedStringOverride(const std::string& key, std::optional<std::string> text);

} // namespace meridians
