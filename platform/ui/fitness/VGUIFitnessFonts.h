#pragma once

#include "platform/ui/WUFont.h"

namespace platform::ui {

// Features of the display font with no OpenType counterpart here; kept on the descriptor so
// callers can tell the variants apart.
inline constexpr WUFontFeature kShortSlashFeature{14, 1};
inline constexpr WUFontFeature kCenteredColonsFeature{35, 1};

// The fitness UI's fonts, all of the one family: a display face (semibold, digits of one
// width) for numbers, and body faces for text.
class VGUIFitnessFonts {
public:
    static WUFont dromelFontOfSize(double size, bool centeredColons = false);
    static WUFont mediumFontOfSize(double size);
    static WUFont bodyShortFont();
    static WUFont bodyEmphasizeFont();
    // The same font with a short slash between digits.
    static WUFont shortSlashFont(const WUFont& font);
    static WUFont fontWithStraightSidedNumbers(const WUFont& font);
};

inline WUFont vu_dromelFontOfSize(double size) {
    return VGUIFitnessFonts::dromelFontOfSize(size);
}
inline WUFont vu_dromelFontOfSize(double size, bool centeredColons) {
    return VGUIFitnessFonts::dromelFontOfSize(size, centeredColons);
}
inline WUFont vu_mediumFontOfSize(double size) {
    return VGUIFitnessFonts::mediumFontOfSize(size);
}
inline WUFont vu_bodyShortFont() {
    return VGUIFitnessFonts::bodyShortFont();
}
inline WUFont vu_bodyEmphasizeFont() {
    return VGUIFitnessFonts::bodyEmphasizeFont();
}
inline WUFont vu_shortSlashFont(const WUFont& font) {
    return VGUIFitnessFonts::shortSlashFont(font);
}
inline WUFont vu_fontWithStraightSidedNumbers(const WUFont& font) {
    return VGUIFitnessFonts::fontWithStraightSidedNumbers(font);
}

} // namespace platform::ui
