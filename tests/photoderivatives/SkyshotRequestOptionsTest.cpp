// The option reading every request shares, the target size, and the surface-backed data.
#include "photoderivatives/SkyshotRequestOptions.h"

#include "photoderivatives/DKSurfaceData.h"
#include "photoderivatives/SkyshotServicesOptions.h"
#include "photoderivatives/SkyshotServicesUtilities.h"
#include "photoderivatives/SkyshotSoftwareResize.h"
#include "platform/imaging/GXImageKeys.h"
#include "platform/imaging/QIImageMetadata.h"

#include <gtest/gtest.h>
#include <limits>

namespace stillforge {
namespace {

using platform::Dictionary;
using platform::Value;

// What counts is that a signature or pairing key is present, not what it holds: an empty signature
// still changes the metadata, because it clears the stored one. Size and colour options alone
// leave the metadata as it is.
TEST(SkyshotRequestOptionsTest, MetadataChangesNeedASignatureKey) {
    struct Case {
        const char* what;
        Dictionary options;
        bool expected;
    } cases[] = {
        {"only the pairing key", {{SkyshotServicesOptionStirshotPairingIdentifierKey, "P"}}, true},
        {"an empty signature", {{SkyshotServicesOptionOriginatingSignatureKey, ""}}, true},
        {"size and colour only",
         {{SkyshotServicesOptionMaximumPixelCountKey, int64_t(3000000)},
          {SkyshotServicesOptionColorOutputKey, int64_t(2)},
          {SkyshotServicesOptionTargetFileSizeKey, uint64_t(1000)}},
         false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SkyshotRequestOptions::optionsRequireMetadataChanges(c.options), c.expected)
            << c.what;
    // Comparing addresses shows that the mapping is one shared object and is not rebuilt for each
    // call.
    EXPECT_EQ(&SkyshotRequestOptions::signatureOptionToTypeMapping(),
              &SkyshotRequestOptions::signatureOptionToTypeMapping());
}

// A value of the wrong type, or a number that does not fit, reads as if the key were missing, and
// nothing throws. NaN and 1e300 have no int64 counterpart, so they give 0 and even read as false.
TEST(SkyshotRequestOptionsTest, WrongTypesReadAsAbsent) {
    const char* key = SkyshotServicesOptionMaximumPixelCountKey;
    struct Case {
        Value value;
        int64_t integer;
        uint64_t unsignedInteger;
        bool boolean;
    } cases[] = {
        {Value("3000000"), 0, 0, false},
        {Value(Dictionary{}), 0, 0, false},
        {Value(std::numeric_limits<double>::quiet_NaN()), 0, 0, false},
        {Value(1e300), 0, 0, false},
        {Value(int64_t(-4)), -4, 0, true},
        {Value(2.9), 2, 2, true},
        {Value(true), 0, 0, true},
    };
    // Rows worth noting: -4 is kept as an integer but becomes 0 when read unsigned, and is true as
    // a boolean. 2.9 is cut to 2, not rounded. A real boolean is not taken for the number 1, so it
    // reads as 0 by both integer accessors.
    for (const auto& c : cases) {
        SkyshotRequestOptions options(Dictionary{{key, c.value}});
        EXPECT_EQ(options.integer(key), c.integer) << c.value.description();
        EXPECT_EQ(options.unsignedInteger(key), c.unsignedInteger) << c.value.description();
        EXPECT_EQ(options.boolean(key), c.boolean) << c.value.description();
    }
}

TEST(SkyshotRequestOptionsTest, AnEmptySignatureClearsItsMetadata) {
    Dictionary properties;
    // Types 2 and 1 are stored beforehand so that clearing one and keeping the other can be seen;
    // type 3 starts out absent.
    ASSERT_TRUE(platform::imaging::QIImageMetadata::writeMetadataType(2, Value("old"), properties,
                                                                      nullptr));
    ASSERT_TRUE(platform::imaging::QIImageMetadata::writeMetadataType(1, Value("pair"), properties,
                                                                      nullptr));
    SkyshotRequestOptions(Dictionary{{SkyshotServicesOptionOriginatingSignatureKey, ""},
                                     {SkyshotServicesOptionRenderOriginatingSignatureKey, "r"}})
        .applyCommonMetadataToImageProperties(properties);
    // Three outcomes from one call: the empty option removes type 2, the non-empty one writes type
    // 3, and type 1 stays because no option mentions it.
    EXPECT_FALSE(platform::imaging::QIImageMetadata::readMetadataType(2, properties));
    EXPECT_EQ(platform::imaging::QIImageMetadata::readMetadataType(3, properties), "r");
    EXPECT_EQ(platform::imaging::QIImageMetadata::readMetadataType(1, properties), "pair");
}

// The limit is a pixel count, so each side scales by the square root of the ratio. 4000 x 3000 is
// 12,000,000 pixels; a limit of 3,000,000 is a quarter of that, so both sides are halved to 2000 x
// 1500. A limit equal to the input or above it changes nothing, and zero or a negative one means
// no limit.
TEST(SkyshotRequestOptionsTest, TargetSizeScalesDownOnlyAndAMissingLimitIsNoLimit) {
    struct Case {
        int64_t maximum;
        SkyshotSize expected;
    } cases[] = {
        {3000000, {2000, 1500}}, {12000000, {4000, 3000}}, {48000000, {4000, 3000}},
        {0, {4000, 3000}},       {-5, {4000, 3000}},
    };
    for (const auto& c : cases) {
        auto target = SkyshotServicesUtilities::targetSizeFromInputSize({4000, 3000}, c.maximum);
        EXPECT_EQ(target, c.expected) << c.maximum;
    }
}

TEST(SkyshotRequestOptionsTest, DimensionsFallBackThroughRawPlainAndExifKeys) {
    namespace im = platform::imaging;
    // Each value is looked up on its own. The width has a raw and a plain entry and the raw 10
    // wins over 20; the height has neither and falls back to the Exif 30. The orientation comes
    // from the TIFF dictionary, as there is none at the top level.
    int32_t orientation = 0, width = 0, height = 0;
    SkyshotServicesUtilities::getDimensionsFromImageProperties(
        Dictionary{{im::kGXImagePropertyRawPixelWidth, int64_t(10)},
                   {im::kGXImagePropertyPixelWidth, int64_t(20)},
                   {im::kGXImagePropertyTIFFDictionary,
                    Dictionary{{im::kGXImagePropertyTIFFOrientation, int64_t(6)}}},
                   {im::kGXImagePropertyExifDictionary,
                    Dictionary{{im::kGXImagePropertyExifPixelYDimension, int64_t(30)}}}},
        &orientation, &width, &height);
    EXPECT_EQ(orientation, 6);
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 30);
    // The variables still hold 6, 10 and 30, so this also shows that the outputs are overwritten
    // when nothing is found: orientation goes to 1, the upright default, and width to 0.
    SkyshotServicesUtilities::getDimensionsFromImageProperties({}, &orientation, &width, &height);
    EXPECT_EQ(orientation, 1);
    EXPECT_EQ(width, 0);
}

TEST(SkyshotRequestOptionsTest, MetadataWithoutOrientationDropsBothTags) {
    namespace im = platform::imaging;
    auto stripped = SkyshotSoftwareResize::metadataWithoutOrientation(
        Dictionary{{im::kGXImagePropertyOrientation, int64_t(6)},
                   {im::kGXImagePropertyTIFFDictionary,
                    Dictionary{{im::kGXImagePropertyTIFFOrientation, int64_t(6)}, {"Make", "X"}}}});
    EXPECT_EQ(stripped.count(im::kGXImagePropertyOrientation), 0u);
    // Only the orientation entry leaves the TIFF dictionary; the dictionary stays, along with its
    // other tags.
    EXPECT_EQ(Value(stripped[im::kGXImagePropertyTIFFDictionary]),
              Value(Dictionary{{"Make", "X"}}));
}

TEST(SkyshotRequestOptionsTest, SurfaceDataLengthIsTheAllocationUnlessASmallerOneIsAsked) {
    auto surface = platform::imaging::GXPixelSurface::create(16, 16, 4);
    ASSERT_TRUE(surface);
    const size_t allocation = surface->allocationSize();
    // A length of 0 asks for the whole allocation, and a larger one is cut back to it, so the data
    // never claims bytes beyond the surface. Only a smaller request, such as 100, is taken as
    // given.
    EXPECT_EQ(DKSurfaceData::initWithIOSurface(surface, 0)->length(), allocation);
    EXPECT_EQ(DKSurfaceData::initWithIOSurface(surface, allocation + 1)->length(), allocation);
    EXPECT_EQ(DKSurfaceData::initWithIOSurface(surface, 100)->length(), 100u);
    // No surface means no data object, so callers have to check for null before asking for a
    // length.
    EXPECT_FALSE(DKSurfaceData::initWithIOSurface(nullptr, 0));
    {
        // The data object keeps the surface locked for as long as it lives, and its bytes are the
        // surface's own memory, not a copy. The inner scope ends that life, so a pointer taken
        // from bytes() must not be used after it.
        auto data = DKSurfaceData::initWithIOSurface(surface, 0);
        EXPECT_NE(data->bytes(), nullptr);
        EXPECT_EQ(data->bytes(), surface->baseAddress());
    }
    // Unlocked when it went: the surface's bytes are out of reach again.
    EXPECT_EQ(surface->baseAddress(), nullptr);
}

} // namespace
} // namespace stillforge
