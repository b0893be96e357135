/*
 * Takes the image at time zero from the fixture clips and checks its size, its orientation and its
 * JPEG form. The settings go into the generator before the image is asked for, and the result
 * holds either an image or an error. Pixels are compared by brightness, so the test sees that the
 * picture itself was turned and not just that its sides were swapped. Clips without a usable
 * picture must give an error.
 */
#include "platform/media/MVAssetImageGenerator.h"

#include "platform/media/MVFormatInput.h"
#include "tests/platform/media/MediaTestFiles.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

using namespace platform::media;
using mediatest::fixtures;

namespace {

// The clip's bright block sits in its stored top-left corner; a quarter turn clockwise takes
// it to the top-right.
TEST(MVAssetImageGeneratorTest, PosterFitsTheMaximumSizeTurnedOrNot) {
    struct Case {
        const char* name;
        bool applies;
        int width, height;
        bool blockTopRight;
    } cases[] = {
        {"transform applied: sides swap", true, 75, 100, true},
        {"as stored", false, 100, 75, false},
    };
    auto asset = MVAsset::assetWithURL(fixtures().rotatedClip());
    ASSERT_TRUE(asset);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MVAssetImageGenerator generator(asset);
        generator.setAppliesPreferredTrackTransform(c.applies);
        // The maximum is a box to fit in with the proportions kept: 320x240 as stored scales by
        // 100/320 to 100x75, and turned it becomes 75x100.
        generator.setMaximumSize({100, 100});
        auto image = generator.copyImageAtTimeZero();
        ASSERT_TRUE(image) << image.error().description();
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->height(), c.height);
        // Both samples lie two pixels in from their edges, away from the border: at width 75 the
        // right one is at x = 72.
        int topLeft = image->lumaAt(2, 2), topRight = image->lumaAt(image->width() - 3, 2);
        EXPECT_GT(c.blockTopRight ? topRight : topLeft, 200);
        EXPECT_LT(c.blockTopRight ? topLeft : topRight, 150);
    }
}

TEST(MVAssetImageGeneratorTest, PosterEncodesAsJpegOfItsSize) {
    MVAssetImageGenerator generator(MVAsset::assetWithURL(fixtures().rotatedClip()));
    generator.setAppliesPreferredTrackTransform(true);
    // No maximum size is set here, so the JPEG must have the full turned size, 240x320.
    auto image = generator.copyImageAtTimeZero();
    ASSERT_TRUE(image);
    auto jpeg = image->jpegData(0.8);
    ASSERT_TRUE(jpeg);
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(jpeg->data());
    ASSERT_EQ(tjDecompressHeader3(handle, bytes, jpeg->size(), &width, &height, &subsampling,
                                  &colourspace),
              0);
    tjDestroy(handle);
    EXPECT_EQ(width, 240);
    EXPECT_EQ(height, 320);
}

TEST(MVAssetImageGeneratorTest, NoPictureGivesAnError) {
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"audio only", fixtures().audioOnly()},
        {"truncated", fixtures().truncatedClip()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MVAssetImageGenerator generator(MVAsset::assetWithURL(c.path));
        auto image = generator.copyImageAtTimeZero();
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().domain(), kMVErrorDomain);
        EXPECT_EQ(image.error().code(), kMVErrorNoVideo);
    }
}

} // namespace
