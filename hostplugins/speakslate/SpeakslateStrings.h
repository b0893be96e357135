#pragma once

#include <optional>
#include <string>

// The bundle's localised string of the key from its "Accessibility" table, empty when the
// table lacks it; none when the bundle holding this code cannot be found.
std::optional<std::string> accessibilityLocalizedString(const std::string& key);
