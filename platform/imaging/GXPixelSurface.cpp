/*
 * Allocates zeroed, padded pixel memory and counts its readers: baseAddress gives out the pointer
 * only while the count, guarded by lock_, is above zero.
 */
#include "platform/imaging/GXPixelSurface.h"

#include "platform/imaging/GXImageKeys.h"

namespace platform::imaging {
namespace {

constexpr size_t kRowAlignment = 64;
constexpr size_t kPageSize = 4096;

size_t roundUp(size_t n, size_t to) {
    return (n + to - 1) / to * to;
}

} // namespace

std::shared_ptr<GXPixelSurface> GXPixelSurface::create(int width, int height, int bytesPerElement) {
    // The product is taken in 64 bits, so two large ints cannot overflow before the limit is
    // tested.
    if (width < 1 || height < 1 || bytesPerElement < 1 || bytesPerElement > 16 ||
        int64_t(width) * height > kGXImageMaximumPixelCount)
        return nullptr;
    // For 100 x 10 pixels of 4 bytes, a row of 400 bytes becomes 448, and the total of 4480
    // becomes 8192.
    size_t row = roundUp(size_t(width) * size_t(bytesPerElement), kRowAlignment);
    return std::make_shared<GXPixelSurface>(width, height, row,
                                            roundUp(row * size_t(height), kPageSize));
}

GXPixelSurface::GXPixelSurface(int width, int height, size_t bytesPerRow, size_t allocation)
    : width_(width), height_(height), bytesPerRow_(bytesPerRow), allocation_(allocation),
      memory_(new uint8_t[allocation]()) {}

int GXPixelSurface::lock(uint32_t options) {
    if (!(options & kLockReadOnly))
        return -1;
    std::lock_guard guard(lock_);
    ++readLocks_;
    return 0;
}

int GXPixelSurface::unlock(uint32_t options) {
    std::lock_guard guard(lock_);
    // An unlock without a matching lock fails, which keeps the count from going below zero.
    if (!(options & kLockReadOnly) || readLocks_ == 0)
        return -1;
    --readLocks_;
    return 0;
}

const void* GXPixelSurface::baseAddress() const {
    std::lock_guard guard(lock_);
    return readLocks_ > 0 ? memory_.get() : nullptr;
}

} // namespace platform::imaging
