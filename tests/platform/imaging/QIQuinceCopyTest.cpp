// Copying an image file with new properties, and the library's own metadata types.
#include "platform/imaging/GXImageKeys.h"
#include "platform/imaging/GXImageSource.h"
#include "platform/imaging/QIImageMetadata.h"
#include "platform/imaging/QIQuince.h"
#include "tests/platform/imaging/ImagingTestFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace platform::imaging;
using imagingtest::fixtures;
using platform::Dictionary;
using platform::get;

TEST(QIQuinceCopy, PixelsStayTheSameAndTheMetadataChanges) {
    const auto& f = fixtures();
    for (const std::string& input : {f.orientedJpeg(), f.pngWithAlpha()}) {
        SCOPED_TRACE(input);
        Dictionary properties = *GXImageSource::createWithURL(input)->copyPropertiesAtIndex(0);
        // The JPEG carries 6 and the PNG has no orientation, so this covers replacing a tag as
        // well as adding one.
        properties[kGXImagePropertyOrientation] = 8;
        ASSERT_TRUE(QIImageMetadata::writeMetadataType(2, "origin", properties, nullptr));
        // size() is the length of the path, used only to vary the name. With no extension, reading
        // the copy back rests on its contents.
        std::string output = imagingtest::scratchPath("copy-" + std::to_string(input.size()));
        ASSERT_EQ(QIQuinceCopyImageFileWithProperties(input, output, properties, 0), 0);

        // Asks for an exact match, which a JPEG decoded and encoded again would not normally give.
        EXPECT_TRUE(imagingtest::samePixels(input, output));
        Dictionary copied = *GXImageSource::createWithURL(output)->copyPropertiesAtIndex(0);
        EXPECT_EQ(get<int64_t>(copied, kGXImagePropertyOrientation), 8);
        EXPECT_EQ(QIImageMetadata::readMetadataType(2, copied), "origin");

        // Cleared again: the copy of the copy has no signature.
        ASSERT_TRUE(QIImageMetadata::writeMetadataType(2, platform::Null{}, copied, nullptr));
        std::string again = output + "-again";
        ASSERT_EQ(QIQuinceCopyImageFileWithProperties(output, again, copied, 0), 0);
        EXPECT_EQ(QIImageMetadata::readMetadataType(
                      2, *GXImageSource::createWithURL(again)->copyPropertiesAtIndex(0)),
                  std::nullopt);
    }
}

TEST(QIQuinceCopy, InputsItCannotRewriteGiveANonZeroStatus) {
    const auto& f = fixtures();
    std::string output = imagingtest::scratchPath("never-copied.jpg");
    // HEIC can be read as a source yet not rewritten, hence unsupported and not unreadable.
    EXPECT_EQ(QIQuinceCopyImageFileWithProperties(f.heic(), output, {}, 0),
              kQIQuinceStatusUnsupportedFormat);
    EXPECT_EQ(QIQuinceCopyImageFileWithProperties(f.emptyFile(), output, {}, 0),
              kQIQuinceStatusUnreadable);
    // The input is one that can be copied; the last argument, 1 instead of 0, is what gets
    // refused.
    EXPECT_EQ(QIQuinceCopyImageFileWithProperties(f.jpegNamedPng(), output, {}, 1),
              kQIQuinceStatusBadArgument);
    EXPECT_EQ(
        QIQuinceCopyImageFileWithProperties(f.jpegNamedPng(), "/nonexistent-dir/out.jpg", {}, 0),
        kQIQuinceStatusWriteFailed);
    // Covers the three calls that were given this path: a refused copy leaves no file behind.
    EXPECT_NE(::access(output.c_str(), F_OK), 0);
}

TEST(QIImageMetadata, TypesOneToThreeAreWrittenReadAndClearedWithNull) {
    for (uint8_t type : {1, 2, 3}) {
        SCOPED_TRACE(int(type));
        // The width is a bystander that has to survive both the write and the clearing.
        Dictionary properties{{kGXImagePropertyPixelWidth, 10}};
        ASSERT_TRUE(QIImageMetadata::writeMetadataType(type, "value", properties, nullptr));
        EXPECT_EQ(QIImageMetadata::readMetadataType(type, properties), "value");
        for (uint8_t other : {1, 2, 3}) {
            if (other != type) {
                EXPECT_EQ(QIImageMetadata::readMetadataType(other, properties), std::nullopt);
            }
        }
        ASSERT_TRUE(
            QIImageMetadata::writeMetadataType(type, platform::Null{}, properties, nullptr));
        // Compares the whole dictionary, so an empty nested dictionary left behind by the clearing
        // would fail.
        EXPECT_EQ(properties, (Dictionary{{kGXImagePropertyPixelWidth, 10}}));
    }
}

TEST(QIImageMetadata, UnknownTypesAndNonStringValuesAreRefused) {
    Dictionary properties;
    platform::Error error;
    EXPECT_FALSE(QIImageMetadata::writeMetadataType(4, "value", properties, &error));
    EXPECT_EQ(error.domain(), JXOSStatusErrorDomain);
    // Type 1 is valid, so the refusal is down to the value being an integer and not a string.
    EXPECT_FALSE(QIImageMetadata::writeMetadataType(1, int64_t(5), properties, &error));
    EXPECT_EQ(error.code(), kQIQuinceStatusBadArgument);
    // A refused write leaves the dictionary as it was.
    EXPECT_TRUE(properties.empty());
}

} // namespace
