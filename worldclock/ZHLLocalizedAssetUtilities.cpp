/*
 * Serves image requests through a single loader that is made on the first call and never
 * destroyed.
 */
#include "worldclock/ZHLLocalizedAssetUtilities.h"

#include "worldclock/MirlTimerLocalizedImageLoader_IntegralSuffix.h"

namespace meridians {

std::shared_ptr<platform::ui::WUImage>
ZHLLocalizedAssetUtilities::imageWithBaseName(const std::string& baseName, int32_t suffixNumeral) {
    static auto* loader = new MirlTimerLocalizedImageLoader_IntegralSuffix();
    // The loader is shared and still holds the previous call's numeral, so this must be set before
    // loading.
    loader->suffixNumeral = suffixNumeral;
    return loader->loadImageWithBaseName(baseName);
}

} // namespace meridians
