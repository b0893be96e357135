/*
 * Gives lazy read access to a surface's memory: the first read takes a read-only lock, and the
 * destructor gives it back.
 */
#include "photoderivatives/DKSurfaceData.h"

namespace stillforge {

using platform::imaging::GXPixelSurface;

std::unique_ptr<DKSurfaceData>
DKSurfaceData::initWithIOSurface(std::shared_ptr<GXPixelSurface> surface, size_t length) {
    if (!surface)
        return nullptr;
    const size_t allocation = surface->allocationSize();
    if (length == 0 || length > allocation)
        length = allocation;
    return std::make_unique<DKSurfaceData>(std::move(surface), length);
}

DKSurfaceData::~DKSurfaceData() {
    if (base_)
        surface_->unlock(GXPixelSurface::kLockReadOnly);
}

const void* DKSurfaceData::bytes() {
    // A non-null base_ also records that the lock is held, so later calls skip locking.
    if (!base_ && surface_->lock(GXPixelSurface::kLockReadOnly) == 0)
        base_ = surface_->baseAddress();
    return base_;
}

} // namespace stillforge
