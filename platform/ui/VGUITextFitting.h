#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/JXTextAttributes.h"
#include "platform/ui/WUFont.h"

#include <string>
#include <vector>

namespace platform::ui {

// One font size for several strings, so that they read alike: the largest, going down from
// the font's own size in steps of half a point, at which every string fits.
class VGUITextFitting {
public:
    static constexpr double kStep = 0.5;
    static constexpr double kSmallestSize = 1;

    // Wrapped at the width, no word split, within the height.
    static JXTextAttributes
    computeAttributesToFitStringsInRectangle(const std::vector<std::string>& strings,
                                             const WUFont& font, Size size);
    // On one line no wider than `maxWidth`, never below `minimumFontSize`.
    static JXTextAttributes
    computeAttributesToFitStringsOnSingleLine(const std::vector<std::string>& strings,
                                              const WUFont& font, double minimumFontSize,
                                              double maxWidth);
};

inline JXTextAttributes
VGUIComputeAttributesToFitStringsInRectangle(const std::vector<std::string>& strings,
                                             const WUFont& font, Size size) {
    return VGUITextFitting::computeAttributesToFitStringsInRectangle(strings, font, size);
}

inline JXTextAttributes
VGUIComputeAttributesToFitStringsOnSingleLineWithMaximumWidthAndMinimumFontSize(
    const std::vector<std::string>& strings, const WUFont& font, double minimumFontSize,
    double maxWidth) {
    return VGUITextFitting::computeAttributesToFitStringsOnSingleLine(strings, font,
                                                                      minimumFontSize, maxWidth);
}

} // namespace platform::ui
