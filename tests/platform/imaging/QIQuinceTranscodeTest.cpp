// The JPEG transcoder: the scaled decode's choice of scale, the final size, orientation,
// HEIC input, quality, and the statuses of what it cannot read.
#include "platform/imaging/GXImageKeys.h"
#include "platform/imaging/GXImageSource.h"
#include "platform/imaging/QIImageMetadata.h"
#include "platform/imaging/QIJPEGDecoder.h"
#include "platform/imaging/QIQuince.h"
#include "tests/platform/imaging/ImagingTestFiles.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace platform::imaging;
using imagingtest::fixtures;
using platform::Dictionary;
using platform::get;
using platform::getOr;

// An unreadable result gives an empty Dictionary, so the comparisons that follow fail on missing
// keys instead of dereferencing nothing.
Dictionary propertiesOf(const std::string& jpeg) {
    auto source = GXImageSource::createWithData(jpeg);
    return source && source->copyPropertiesAtIndex(0) ? *source->copyPropertiesAtIndex(0)
                                                      : Dictionary{};
}

TEST(QIQuinceTranscode, TheMaximumPixelSizePicksTheDCTScale) {
    struct Case {
        // Of the divisors 1, 2, 4 and 8, the largest that keeps the longest side at or above the
        // maximum is expected. For 1001 a quarter of 4000 gives 1000, which is too small, so 2 is
        // used; at 1000 the quarter fits. At 100 the divisor stops at 8, and 0 means no maximum.
        int maxPixelSize, denominator;
    } cases[] = {{0, 1}, {4000, 1}, {2001, 1}, {2000, 2}, {1001, 2}, {1000, 4}, {500, 8}, {100, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxPixelSize);
        EXPECT_EQ(QIJPEGDecoder::scaleDenominator(4000, 3000, c.maxPixelSize), c.denominator);
    }
}

TEST(QIQuinceTranscode, ScaledDecodeThenTheFinalSizeAndOrientation) {
    const auto& f = fixtures();
    struct Case {
        const char* name;
        const std::string& input;
        Dictionary options;
        // The decode scale only gets near the target and a resize does the rest. For 333, an
        // eighth gives 500x375, then 333 / 500 * 375 = 249.75 becomes 250.
        int64_t width, height;
        // With no metadata passed, a JPEG's own tag carries over. It is gone once the transform is
        // applied, and HEIC input leaves none although the fixture reads as orientation 1.
        std::optional<int64_t> orientation;
    } cases[] = {
        {"3 MP from 12 MP: half in the DCT",
         f.orientedJpeg(),
         {{kQuincePhotoDecompressionOption_MaxPixelSize, 2000.0}},
         2000,
         1500,
         6},
        {"an eighth in the DCT, then resized",
         f.orientedJpeg(),
         {{kQuincePhotoDecompressionOption_MaxPixelSize, 333.0}},
         333,
         250,
         6},
        {"apply-transform swaps the dimensions",
         f.orientedJpeg(),
         {{kQuincePhotoDecompressionOption_MaxPixelSize, 2000.0},
          {kQuincePhotoDecompressionOption_ApplyTransform, true}},
         1500,
         2000,
         {}},
        {"HEIC decodes through libheif",
         f.heic(),
         {{kQuincePhotoDecompressionOption_MaxPixelSize, 320.0}},
         320,
         240,
         {}},
        {"no maximum keeps the size", f.jpegNamedPng(), {}, 640, 480, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string data;
        ASSERT_EQ(QIQuinceTranscodeImageFileToJPEG(c.input, &data, c.options, nullptr, -1), 0);
        Dictionary p = propertiesOf(data);
        EXPECT_EQ(get<int64_t>(p, kGXImagePropertyPixelWidth), c.width);
        EXPECT_EQ(get<int64_t>(p, kGXImagePropertyPixelHeight), c.height);
        EXPECT_EQ(get<int64_t>(p, kGXImagePropertyOrientation), c.orientation);
    }
}

TEST(QIQuinceTranscode, QualityChangesTheSizeAndMetadataIsCarried) {
    Dictionary options{{kQuincePhotoDecompressionOption_MaxPixelSize, 1000.0}};
    std::string byDefault, low;
    ASSERT_EQ(QIQuinceTranscodeImageFileToJPEG(fixtures().orientedJpeg(), &byDefault, options,
                                               nullptr, -1),
              0);
    ASSERT_EQ(
        QIQuinceTranscodeImageFileToJPEG(fixtures().orientedJpeg(), &low, options, nullptr, 0.45),
        0);
    // A quality of -1 means 85 here, while GXImageDestination encodes at 80 when no quality is
    // given.
    EXPECT_EQ(imagingtest::jpegQualityOf(byDefault), 85);
    EXPECT_EQ(imagingtest::jpegQualityOf(low), 45);
    EXPECT_GT(byDefault.size(), low.size());

    // This 8 has to win over the source's own 6.
    Dictionary metadata{{kGXImagePropertyOrientation, 8}};
    ASSERT_TRUE(QIImageMetadata::writeMetadataType(3, "render-sig", metadata, nullptr));
    std::string carried;
    ASSERT_EQ(QIQuinceTranscodeImageFileToJPEG(fixtures().orientedJpeg(), &carried, options,
                                               &metadata, 0.7),
              0);
    Dictionary p = propertiesOf(carried);
    EXPECT_EQ(get<int64_t>(p, kGXImagePropertyOrientation), 8);
    EXPECT_EQ(QIImageMetadata::readMetadataType(3, p), "render-sig");
    // The profile is not in the metadata passed in, so it has to come from the source image
    // itself.
    EXPECT_EQ(getOr<std::string>(p, kGXImagePropertyProfileName, ""),
              testsupport::ImageFixtures::kWideGamutProfileName);
}

// The derivative service serves connections on queues of their own: transcodes, copies and
// sources run side by side (the metadata library is shared and not thread-safe itself).
TEST(QIQuinceTranscode, CallsOnSeveralThreadsAtOnceEachSucceed) {
    // Asking for the fixtures here makes them before the threads start.
    const auto& f = fixtures();
    std::vector<std::thread> threads;
    std::atomic<int> succeeded{0};
    // i is captured by value because the loop changes it while earlier threads run.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&f, &succeeded, i] {
            std::string data;
            // Gives the threads the orientations 1 to 4, which are all valid EXIF values.
            Dictionary metadata{{kGXImagePropertyOrientation, 1 + i}};
            const std::string& input = i % 2 ? f.heic() : f.jpegNamedPng();
            bool transcoded =
                QIQuinceTranscodeImageFileToJPEG(
                    input, &data, {{kQuincePhotoDecompressionOption_MaxPixelSize, 200.0}},
                    &metadata, 0.7) == 0;
            // Each thread copies to a path of its own, so the outputs cannot overwrite one
            // another.
            bool copied =
                QIQuinceCopyImageFileWithProperties(
                    f.jpegNamedPng(), imagingtest::scratchPath("parallel-" + std::to_string(i)),
                    metadata, 0) == 0;
            if (transcoded && copied && propertiesOf(data).size() > 0)
                ++succeeded;
        });
    // The threads hold references to locals, and the counter is final only after the last join.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(succeeded.load(), 4);
}

TEST(QIQuinceTranscode, WhatItCannotReadGivesANonZeroStatus) {
    const auto& f = fixtures();
    std::string avci = imagingtest::scratchPath("clip.avci");
    // A whole ftyp box: its size field 0x18 equals its 24 bytes, and its major brand is avci.
    imagingtest::writeBytes(avci, std::string("\0\0\0\x18"
                                              "ftypavci\0\0\0\0mif1avci",
                                              24) +
                                      std::string(64, '\0'));
    struct Case {
        const char* name;
        std::string input;
        // -1 selects the default, while 0 is out of range and refused like 1.5.
        double quality;
        // The statuses tell the stages apart: no readable file, a format the transcoder does not
        // take, and a scan that breaks off in decoding, as in the truncated JPEG, whose header is
        // whole.
        int32_t status;
    } cases[] = {
        {"missing", imagingtest::scratchPath("absent.jpg"), -1, kQIQuinceStatusUnreadable},
        {"empty", f.emptyFile(), -1, kQIQuinceStatusUnreadable},
        {"truncated", f.truncatedJpeg(), -1, kQIQuinceStatusDecodeFailed},
        {"PNG", f.pngWithAlpha(), -1, kQIQuinceStatusUnsupportedFormat},
        {"AVCI: libheif has no AVC decoder", avci, -1, kQIQuinceStatusUnsupportedFormat},
        {"quality 0", f.jpegNamedPng(), 0, kQIQuinceStatusBadArgument},
        {"quality above 1", f.jpegNamedPng(), 1.5, kQIQuinceStatusBadArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker value, to show that a failed call leaves the caller's string alone.
        std::string data = "untouched";
        EXPECT_EQ(QIQuinceTranscodeImageFileToJPEG(c.input, &data, {}, nullptr, c.quality),
                  c.status);
        EXPECT_EQ(data, "untouched");
    }
}

} // namespace
