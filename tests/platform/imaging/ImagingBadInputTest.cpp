// Hostile image files: each is refused (no source, no properties, a non-zero status or a
// failed destination) within the decode limits, without crashing.
#include "platform/imaging/GXImageDestination.h"
#include "platform/imaging/GXImageKeys.h"
#include "platform/imaging/GXImageMetadata.h"
#include "platform/imaging/GXImageSource.h"
#include "platform/imaging/QIQuince.h"
#include "tests/platform/imaging/ImagingTestFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace platform::imaging;
using imagingtest::fixtures;
using platform::Dictionary;
using platform::get;

// Base for the damaged files: a valid 640x480 JPEG, read anew per call so that callers alter their
// own copy.
std::string smallJpeg() {
    return imagingtest::readBytes(fixtures().jpegNamedPng());
}

TEST(ImagingBadInput, AbsurdDimensionsAreRefusedBeforeDecoding) {
    std::string path = imagingtest::scratchPath("absurd.jpg");
    // Only the frame header changes. 60000 fits its 16-bit fields, yet claims 3.6 billion pixels
    // over scan data made for 640x480.
    imagingtest::writeBytes(path, imagingtest::withFrameSize(smallJpeg(), 60000, 60000));
    auto source = GXImageSource::createWithURL(path);
    ASSERT_TRUE(source) << "it still reads as a JPEG";
    EXPECT_FALSE(source->copyPropertiesAtIndex(0));
    std::string data;
    // Asking for 100 pixels does not help: the limit applies to the claimed size, not to the size
    // of the result.
    EXPECT_EQ(
        QIQuinceTranscodeImageFileToJPEG(
            path, &data, {{kQuincePhotoDecompressionOption_MaxPixelSize, 100.0}}, nullptr, -1),
        kQIQuinceStatusLimitExceeded);
    auto destination = GXImageDestination::createWithData("public.jpeg", 1);
    destination->addImageFromSource(source, 0,
                                    Dictionary{{kGXImageDestinationImageMaxPixelSize, 100}});
    EXPECT_FALSE(destination->finalize());
}

TEST(ImagingBadInput, BrokenMetadataReadsAsAbsentAndTheImageStillWorks) {
    std::string garbage(200, '\xEE');
    struct Case {
        const char* name;
        unsigned char marker;
        // Each payload starts with the identifier its reader looks for, so the parser gets past
        // that and into the damage. The second EXIF row, for example, claims 0xFFFF directory
        // entries of 12 bytes, 786420 bytes in all, where 200 follow.
        std::string payload;
    } cases[] = {
        {"EXIF with a bad TIFF header", 0xE1,
         std::string("Exif\0\0", 6) + "MM\0*\xFF\xFF\xFF\xF0" + garbage},
        {"EXIF whose IFD points past its end", 0xE1,
         std::string("Exif\0\0II*\0\x08\0\0\0\xFF\xFF", 16) + garbage},
        {"XMP that is no XML", 0xE1,
         std::string("http://ns.adobe.com/xap/1.0/\0", 29) + "<x:xmpmeta" + garbage},
        {"an ICC profile of noise", 0xE2, std::string("ICC_PROFILE\0\x01\x01", 14) + garbage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = imagingtest::scratchPath("broken.jpg");
        // The segment lands straight after SOI, ahead of the file's own segments, so a reader
        // meets the broken one first.
        imagingtest::writeBytes(path, imagingtest::withSegment(smallJpeg(), c.marker, c.payload));
        auto source = GXImageSource::createWithURL(path);
        ASSERT_TRUE(source);
        auto properties =
            source->copyPropertiesAtIndex(0, {{kGXImageSourceKeepOriginalProfile, true}});
        ASSERT_TRUE(properties);
        EXPECT_EQ(get<int64_t>(*properties, kGXImagePropertyPixelWidth), 640);
        std::string data;
        EXPECT_EQ(
            QIQuinceTranscodeImageFileToJPEG(
                path, &data, {{kQuincePhotoDecompressionOption_MaxPixelSize, 100.0}}, nullptr, -1),
            0);
        // Converting through a profile of noise fails cleanly or goes on as sRGB.
        auto destination = GXImageDestination::createWithData("public.jpeg", 1);
        destination->addImageFromSource(
            source, 0, Dictionary{{kGXImageDestinationOptimizeColorForSharing, "sRGB"}});
        // Either result is accepted, but a reported success has to come with data that starts as a
        // JPEG.
        if (destination->finalize()) {
            EXPECT_EQ(destination->data().substr(0, 2), "\xFF\xD8");
        }
    }
}

TEST(ImagingBadInput, FilesBeyondTheSizeLimitAreNotRead) {
    std::string path = imagingtest::scratchPath("huge.jpg");
    {
        std::string head = smallJpeg();
        imagingtest::writeBytes(path, head);
        // Grows the file to one byte past the limit without filling the disk. Its beginning is
        // still a valid JPEG, so the size is the ground for refusal.
        ASSERT_EQ(::truncate(path.c_str(), kGXImageMaximumFileSize + 1), 0); // sparse
    }
    EXPECT_FALSE(GXImageSource::createWithURL(path));
    std::string data;
    EXPECT_NE(QIQuinceTranscodeImageFileToJPEG(path, &data, {}, nullptr, -1), 0);
    ::unlink(path.c_str());
}

TEST(ImagingBadInput, MetadataIsParsedOnlyInTheContainersWeWrite) {
    // A HEIF-looking box whose size claims 4 GB: exiv2's own detection takes it for a video
    // and its video parser would walk the claimed size for a very long time.
    std::string bytes = std::string("\xFE\x00\x00\x1C"
                                    "ftypheic\0\0\0\0mif1heic",
                                    24) +
                        std::string(64, '\0');
    // The size field FE 00 00 1C is 4261412892 read big-endian, while the data has 88 bytes.
    Dictionary properties;
    GXImageMetadata::addFileProperties(bytes, properties);
    EXPECT_TRUE(properties.empty());
    // Both entry points have to turn it down: reading adds nothing to the dictionary and rewriting
    // returns no result.
    EXPECT_FALSE(GXImageMetadata::rewrite(bytes, Dictionary{{kGXImagePropertyOrientation, 3}}, {}));
}

} // namespace
