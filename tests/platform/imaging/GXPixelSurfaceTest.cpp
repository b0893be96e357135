// Pixel surfaces: their allocation, and bytes reachable only under a read-only lock.
#include "platform/imaging/GXPixelSurface.h"

#include <gtest/gtest.h>

namespace {

using platform::imaging::GXPixelSurface;

TEST(GXPixelSurface, RowsArePaddedAndTheWholeIsWholePages) {
    struct Case {
        int width, height, bytesPerElement;
        // A row is rounded up to a multiple of 64 bytes and the total to a multiple of 4096: 100 *
        // 4 = 400 becomes 448, and 448 * 10 = 4480 becomes 8192. The 1024-wide surface already
        // fits both, so nothing is added.
        size_t bytesPerRow, allocation;
    } cases[] = {{100, 10, 4, 448, 8192}, {16, 1, 4, 64, 4096}, {1024, 1024, 4, 4096, 4u << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        auto surface = GXPixelSurface::create(c.width, c.height, c.bytesPerElement);
        ASSERT_TRUE(surface);
        EXPECT_EQ(surface->bytesPerRow(), c.bytesPerRow);
        EXPECT_EQ(surface->allocationSize(), c.allocation);
    }
    EXPECT_FALSE(GXPixelSurface::create(0, 10, 4));
    // These are 2^32 elements or 2^34 bytes, a size that would wrap to 0 in a 32-bit product.
    EXPECT_FALSE(GXPixelSurface::create(1 << 16, 1 << 16, 4)) << "beyond the decode limits";
}

TEST(GXPixelSurface, TheBaseAddressIsThereOnlyWhileLocked) {
    auto surface = GXPixelSurface::create(8, 8, 4);
    // Writing needs no lock; only the read-only address depends on one.
    static_cast<uint8_t*>(surface->mutableBaseAddress())[0] = 0x5A;
    EXPECT_EQ(surface->baseAddress(), nullptr);
    EXPECT_NE(surface->lock(0), 0) << "only read-only locks";
    ASSERT_EQ(surface->lock(GXPixelSurface::kLockReadOnly), 0);
    // Locks are counted, so the address goes away after the second unlock and a third is refused.
    ASSERT_EQ(surface->lock(GXPixelSurface::kLockReadOnly), 0); // a second reader
    ASSERT_NE(surface->baseAddress(), nullptr);
    EXPECT_EQ(static_cast<const uint8_t*>(surface->baseAddress())[0], 0x5A);
    EXPECT_EQ(surface->unlock(GXPixelSurface::kLockReadOnly), 0);
    EXPECT_NE(surface->baseAddress(), nullptr) << "still held by the other reader";
    EXPECT_EQ(surface->unlock(GXPixelSurface::kLockReadOnly), 0);
    EXPECT_EQ(surface->baseAddress(), nullptr);
    EXPECT_NE(surface->unlock(GXPixelSurface::kLockReadOnly), 0) << "not locked";
}

} // namespace
