#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform::imaging {

// A block of pixel memory shared between producers and readers. Its bytes are reachable only
// while it is locked; a read-only lock may be held by several readers at once.
class GXPixelSurface {
public:
    enum LockOptions : uint32_t { kLockReadOnly = 1 };

    // Rows of `bytesPerElement`-byte pixels, each row padded to 64 bytes, the whole to a page.
    // Null for an empty or absurd size.
    static std::shared_ptr<GXPixelSurface> create(int width, int height, int bytesPerElement);

    size_t allocationSize() const { return allocation_; }
    size_t bytesPerRow() const { return bytesPerRow_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // 0 on success. Only read-only locks are offered.
    int lock(uint32_t options);
    int unlock(uint32_t options);
    // The bytes while locked, else null.
    const void* baseAddress() const;
    // Writable bytes for the surface's producer, before any reader locks it.
    void* mutableBaseAddress() { return memory_.get(); }

    GXPixelSurface(int width, int height, size_t bytesPerRow, size_t allocation);

private:
    int width_, height_;
    size_t bytesPerRow_, allocation_;
    std::unique_ptr<uint8_t[]> memory_;
    mutable std::mutex lock_;
    int readLocks_ = 0;
};

} // namespace platform::imaging
