// Image destinations: JPEG at the asked quality and size, orientation baked in on request,
// PDF rasterised, colour converted for sharing, and the properties written back.
#include "platform/imaging/GXImageDestination.h"

#include "platform/imaging/GXImageKeys.h"
#include "platform/imaging/GXImageSource.h"
#include "platform/imaging/QIImageMetadata.h"
#include "tests/platform/imaging/ImagingTestFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace platform::imaging;
using imagingtest::fixtures;
using platform::Dictionary;
using platform::get;
using platform::getOr;

// Encodes `input` into memory with `options`; the result as a source ("" bytes when it failed).
struct Encoded {
    std::string bytes;
    // Empty both when encoding failed and when the encoded bytes could not be read back as an
    // image, so one check of this field covers both.
    std::optional<Dictionary> properties;
};
// Puts image 0 of the input through a one-image JPEG destination in memory, then opens the
// produced bytes with a new GXImageSource. The sizes and tags the tests compare are therefore what
// a reader of the output gets, not an echo of the options.
Encoded encode(const std::string& input, const std::optional<Dictionary>& options) {
    auto source = GXImageSource::createWithURL(input);
    auto destination = GXImageDestination::createWithData("public.jpeg", 1);
    if (!source || !destination)
        return {};
    destination->addImageFromSource(source, 0, options);
    if (!destination->finalize())
        return {};
    auto result = GXImageSource::createWithData(destination->data());
    return {destination->data(), result ? result->copyPropertiesAtIndex(0) : std::nullopt};
}

// A missing key reads as 0, which no row of the table expects, so an absent width fails the
// comparison.
int64_t width(const Dictionary& p) {
    return getOr<int64_t>(p, kGXImagePropertyPixelWidth, 0);
}
int64_t height(const Dictionary& p) {
    return getOr<int64_t>(p, kGXImagePropertyPixelHeight, 0);
}

// Passing no options differs from passing a Dictionary that lacks an orientation: the first keeps
// the source's tag, 6 here, while the second leaves the output without one, even for the JPEG and
// HEIC fixtures whose own orientation is 1.
TEST(GXImageDestination, QualitySizeAndOrientationFollowTheOptions) {
    const auto& f = fixtures();
    struct Case {
        const char* name;
        const std::string& input;
        std::optional<Dictionary> options;
        int quality;
        // The longest side is scaled down to the maximum: 4000x3000 at 1000 is a factor of 0.25,
        // so 1000x750, and baking orientation 6 in turns that to 750x1000. The PDF page doubles
        // from 595x842 to 1190x1684 because 144 dpi is twice 72.
        int64_t width, height;
        // Without a value the tag has to be absent altogether; a written 1 would fail. After the
        // transform a leftover 6 would make a reader turn upright pixels again.
        std::optional<int64_t> orientation;
    } cases[] = {
        {"no options: as decoded, Q 80, own orientation", f.orientedJpeg(), std::nullopt, 80, 4000,
         3000, 6},
        {"quality 0.8 is Q 80",
         f.jpegNamedPng(),
         Dictionary{{kGXImageDestinationLossyCompressionQuality, 0.8}},
         80,
         640,
         480,
         {}},
        {"quality 0.45",
         f.jpegNamedPng(),
         Dictionary{{kGXImageDestinationLossyCompressionQuality, 0.45}},
         45,
         640,
         480,
         {}},
        {"maximum size bounds the longest side", f.orientedJpeg(),
         Dictionary{{kGXImageDestinationImageMaxPixelSize, 1000}, {kGXImagePropertyOrientation, 6}},
         80, 1000, 750, 6},
        {"the transform bakes orientation 6 in",
         f.orientedJpeg(),
         Dictionary{{kGXImageDestinationImageMaxPixelSize, 1000},
                    {kGXImageDestinationCreateThumbnailWithTransform, true},
                    {kGXImagePropertyOrientation, 6}},
         80,
         750,
         1000,
         {}},
        {"a larger maximum never enlarges",
         f.pngWithAlpha(),
         Dictionary{{kGXImageDestinationImageMaxPixelSize, 5000}},
         80,
         300,
         200,
         {}},
        {"PDF rasterised at 72 dpi",
         f.pdf(),
         Dictionary{{kGXImageDestinationRasterizationDPI, 72.0}},
         80,
         595,
         842,
         {}},
        {"the resolution reaches the rasteriser",
         f.pdf(),
         Dictionary{{kGXImageDestinationRasterizationDPI, 144}},
         80,
         1190,
         1684,
         {}},
        {"HEIC",
         f.heic(),
         Dictionary{{kGXImageDestinationImageMaxPixelSize, 320}},
         80,
         320,
         240,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Encoded out = encode(c.input, c.options);
        ASSERT_TRUE(out.properties);
        EXPECT_EQ(out.bytes.substr(0, 3), "\xFF\xD8\xFF");
        EXPECT_EQ(imagingtest::jpegQualityOf(out.bytes), c.quality);
        EXPECT_EQ(width(*out.properties), c.width);
        EXPECT_EQ(height(*out.properties), c.height);
        EXPECT_EQ(get<int64_t>(*out.properties, kGXImagePropertyOrientation), c.orientation);
    }
}

// The first row leaves the option out and supplies the reference image, so it has to stay first;
// the other rows are measured against its pixels.
TEST(GXImageDestination, SharingConvertsToSRGBOtherwiseTheProfileIsKept) {
    struct Case {
        const char* name;
        // No value leaves the key out of the options; an explicit false has to behave the same
        // way.
        std::optional<platform::Value> sharing;
        std::string profile;
    } cases[] = {
        {"kept", std::nullopt, testsupport::ImageFixtures::kWideGamutProfileName},
        {"\"sRGB\"", platform::Value("sRGB"), "sRGB"},
        {"YES", platform::Value(true), "sRGB"},
        {"NO", platform::Value(false), testsupport::ImageFixtures::kWideGamutProfileName},
    };
    std::string kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same maximum in each row makes each output 400x300, as meanDifference needs two
        // images of one size.
        Dictionary options{{kGXImageDestinationImageMaxPixelSize, 400}};
        if (c.sharing)
            options[kGXImageDestinationOptimizeColorForSharing] = *c.sharing;
        Encoded out = encode(fixtures().orientedJpeg(), options);
        ASSERT_TRUE(out.properties);
        EXPECT_EQ(getOr<std::string>(*out.properties, kGXImagePropertyProfileName, ""), c.profile);
        if (kept.empty())
            kept = out.bytes;
        // Converted, not merely relabelled: the wide gamut's values move on the way to sRGB.
        bool converted = c.profile == "sRGB";
        // On the first pass the image is compared with itself, giving 0. A file that only had its
        // profile name swapped would also stay at 0 and fail the sRGB rows.
        EXPECT_EQ(imagingtest::meanDifference(kept, out.bytes) > 2, converted);
    }
}

TEST(GXImageDestination, PropertiesAreWrittenBackAndReadAgain) {
    auto source = GXImageSource::createWithURL(fixtures().orientedJpeg());
    ASSERT_TRUE(source);
    // The source's own properties become the options, so its old size travels along, in the EXIF
    // dictionary too, and must not reach the output.
    Dictionary options = *source->copyPropertiesAtIndex(0);
    ASSERT_TRUE(QIImageMetadata::writeMetadataType(2, "signed by the library", options, nullptr));
    ASSERT_TRUE(QIImageMetadata::writeMetadataType(1, "pair-7", options, nullptr));
    options[kGXImagePropertyOrientation] = 3;
    // The TIFF dictionary holds a second copy of the orientation, still 6; with it gone, the 3 set
    // at top level is the only one given.
    options.erase(kGXImagePropertyTIFFDictionary);
    // Scales 4000x3000 to 800x600, hence the EXIF width of 800 expected at the end.
    options[kGXImageDestinationImageMaxPixelSize] = 800;
    std::string path = imagingtest::scratchPath("written-back.jpg");
    auto destination = GXImageDestination::createWithURL(path, "public.jpeg", 1);
    ASSERT_TRUE(destination);
    destination->addImageFromSource(source, 0, options);
    ASSERT_TRUE(destination->finalize());

    auto again = GXImageSource::createWithURL(path)->copyPropertiesAtIndex(0);
    ASSERT_TRUE(again);
    EXPECT_EQ(get<int64_t>(*again, kGXImagePropertyOrientation), 3);
    EXPECT_EQ(QIImageMetadata::readMetadataType(2, *again), "signed by the library");
    EXPECT_EQ(QIImageMetadata::readMetadataType(1, *again), "pair-7");
    // Type 3 was never written, so it has to read as absent although the other two are present.
    EXPECT_EQ(QIImageMetadata::readMetadataType(3, *again), std::nullopt);
    auto* exif = get<Dictionary>(*again, kGXImagePropertyExifDictionary);
    ASSERT_TRUE(exif);
    EXPECT_EQ(get<int64_t>(*exif, kGXImagePropertyExifPixelXDimension), 800); // the new size
}

// The camera's own EXIF travels with a derivative; only orientation and size are rewritten.
TEST(GXImageDestination, OtherMetadataOfTheSourceStays) {
    std::string path = imagingtest::scratchPath("with-make.jpg");
    // Works on a copy, since setExifText changes the file in place and the fixture is shared by
    // other tests.
    imagingtest::writeBytes(path, imagingtest::readBytes(fixtures().orientedJpeg()));
    imagingtest::setExifText(path, "Exif.Image.Make", "Velbin Test Camera");
    // The orientation is given here because a Dictionary without one drops the tag.
    Encoded out = encode(path, Dictionary{{kGXImageDestinationImageMaxPixelSize, 500},
                                          {kGXImagePropertyOrientation, 6}});
    ASSERT_TRUE(out.properties);
    std::string result = imagingtest::scratchPath("with-make-small.jpg");
    imagingtest::writeBytes(result, out.bytes);
    EXPECT_EQ(imagingtest::exifText(result, "Exif.Image.Make"), "Velbin Test Camera");
    EXPECT_EQ(get<int64_t>(*out.properties, kGXImagePropertyOrientation), 6);
}

TEST(GXImageDestination, OnlyOneJPEGIsMadeAndFailuresWriteNothing) {
    EXPECT_FALSE(GXImageDestination::createWithData("public.png", 1));
    EXPECT_FALSE(GXImageDestination::createWithData("public.jpeg", 2));
    std::string path = imagingtest::scratchPath("never-written.jpg");
    auto destination = GXImageDestination::createWithURL(path, "public.jpeg", 1);
    ASSERT_TRUE(destination);
    EXPECT_FALSE(destination->finalize()) << "no image was added";
    // The truncated file still opens as a source because its header is whole, so the failure comes
    // only when the scan is decoded.
    destination->addImageFromSource(GXImageSource::createWithURL(fixtures().truncatedJpeg()), 0,
                                    Dictionary{});
    EXPECT_FALSE(destination->finalize()) << "a truncated scan is no image";
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

} // namespace
