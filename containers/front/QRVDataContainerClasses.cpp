/*
 * Walks class numbers 1 to 13 and passes on those marked in a bit mask.
 */
#include "containers/front/QRVDataContainerClasses.h"

namespace crated {

// Bit (class - 2) marks a per-user class.
static constexpr uint32_t kPerUserClassMask = 0x3B5;

void QRVForEachDataContainerClass(const std::function<void(uint64_t containerClass)>& block) {
    for (uint64_t containerClass = 1; containerClass <= 13; ++containerClass) {
        // Class 1 is ruled out first, as its shift count would wrap; class 8 tests bit 6, which is
        // clear.
        if (containerClass >= 2 && ((kPerUserClassMask >> (containerClass - 2)) & 1))
            block(containerClass);
    }
}

} // namespace crated
