/*
 * Turns suffixNumeral into an image-name suffix through a decimal number formatter, which the
 * constructor builds so that it exists before a suffix is asked for, and which
 * _recreateLocaleDependentAssets replaces as a whole.
 */
#include "worldclock/MirlTimerLocalizedImageLoader_IntegralSuffix.h"

namespace meridians {

MirlTimerLocalizedImageLoader_IntegralSuffix::MirlTimerLocalizedImageLoader_IntegralSuffix() {
    _recreateLocaleDependentAssets();
}

void MirlTimerLocalizedImageLoader_IntegralSuffix::_recreateLocaleDependentAssets() {
    // A new formatter follows the locale now current.
    formatter_ = std::make_unique<platform::JXNumberFormatter>();
    formatter_->setNumberStyle(platform::JXNumberFormatterStyle::Decimal);
}

std::string MirlTimerLocalizedImageLoader_IntegralSuffix::_generateLocalizedImageNameSuffix() {
    return formatter_->stringFromNumber(suffixNumeral);
}

} // namespace meridians
