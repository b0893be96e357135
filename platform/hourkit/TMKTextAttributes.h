#pragma once

#include "platform/ui/WUFont.h"

namespace platform::hourkit {

// Markers on runs of the clock framework's attributed texts.
inline constexpr const char* TMKTimeDesignatorAttribute = "TMKTimeDesignatorAttribute";
inline constexpr const char* TMKWorldClockCapsAttribute = "TMKWorldClockCapsAttribute";

// The font with small capitals for both cases, so "PM" and "hrs" stand at the same height.
platform::ui::WUFont TMKFontWithLocalizedSmallCaps(const platform::ui::WUFont& font);

} // namespace platform::hourkit
