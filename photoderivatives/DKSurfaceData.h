#pragma once

#include "platform/imaging/GXPixelSurface.h"

#include <cstddef>
#include <memory>

namespace stillforge {

// A read-only byte view of a pixel surface, locked on first read and unlocked when it goes.
class DKSurfaceData {
public:
    // Null without a surface. A length of 0, or one past the allocation, is the allocation.
    static std::unique_ptr<DKSurfaceData>
    initWithIOSurface(std::shared_ptr<platform::imaging::GXPixelSurface> surface, size_t length);
    ~DKSurfaceData();
    DKSurfaceData(const DKSurfaceData&) = delete;
    DKSurfaceData& operator=(const DKSurfaceData&) = delete;

    const void* bytes();
    size_t length() const { return length_; }

    DKSurfaceData(std::shared_ptr<platform::imaging::GXPixelSurface> surface, size_t length)
        : surface_(std::move(surface)), length_(length) {}

private:
    std::shared_ptr<platform::imaging::GXPixelSurface> surface_;
    const void* base_ = nullptr;
    size_t length_;
};

} // namespace stillforge
