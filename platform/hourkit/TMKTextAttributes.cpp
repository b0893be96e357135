/*
 * Asks the given font for one with two more features, lower-case and upper-case small capitals.
 */
#include "platform/hourkit/TMKTextAttributes.h"

namespace platform::hourkit {

platform::ui::WUFont TMKFontWithLocalizedSmallCaps(const platform::ui::WUFont& font) {
    return font.fontByAddingFeatures(
        {platform::ui::kLowerCaseSmallCaps, platform::ui::kUpperCaseSmallCaps});
}

} // namespace platform::hourkit
