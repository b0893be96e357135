#pragma once

#include "platform/foundation/JXNumberFormatter.h"
#include "worldclock/ZHLBaseLocalizedImageLoader.h"

#include <cstdint>
#include <memory>

namespace meridians {

// Names its images by a whole number written in the current locale's digits.
class MirlTimerLocalizedImageLoader_IntegralSuffix : public ZHLBaseLocalizedImageLoader {
public:
    MirlTimerLocalizedImageLoader_IntegralSuffix();

    int32_t suffixNumeral = 0;
    void _recreateLocaleDependentAssets() override;
    std::string _generateLocalizedImageNameSuffix() override;

private:
    std::unique_ptr<platform::JXNumberFormatter> formatter_;
};

} // namespace meridians
