#include "platform/ui/fitness/VGUIFitnessFonts.h"

#include <cmath>

namespace platform::ui {

namespace {
// A size that is not a positive number would lay out nothing.
double usableSize(double size) {
    return std::isfinite(size) && size > 0 ? size : WUFont::pointSizeForTextStyle("body");
}
} // namespace

WUFont VGUIFitnessFonts::dromelFontOfSize(double size, bool centeredColons) {
    WUFont font = WUFont::systemFontOfSize(usableSize(size), WUFontWeight::Semibold)
                      .fontByAddingFeatures({kMonospacedNumbers});
    return centeredColons ? font.fontByAddingFeatures({kCenteredColonsFeature}) : font;
}

WUFont VGUIFitnessFonts::mediumFontOfSize(double size) {
    return WUFont::systemFontOfSize(usableSize(size), WUFontWeight::Medium);
}

WUFont VGUIFitnessFonts::bodyShortFont() {
    // A touch smaller than body text, for lines that must stay on one row.
    return WUFont::systemFontOfSize(WUFont::pointSizeForTextStyle("body") - 1);
}

WUFont VGUIFitnessFonts::bodyEmphasizeFont() {
    return WUFont::systemFontOfSize(WUFont::pointSizeForTextStyle("body"), WUFontWeight::Semibold);
}

WUFont VGUIFitnessFonts::shortSlashFont(const WUFont& font) {
    return font.fontByAddingFeatures({kShortSlashFeature});
}

WUFont VGUIFitnessFonts::fontWithStraightSidedNumbers(const WUFont& font) {
    return font.fontByAddingFeatures({kMonospacedNumbers});
}

} // namespace platform::ui
