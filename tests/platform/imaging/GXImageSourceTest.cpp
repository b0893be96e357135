// Image sources over the generated fixtures: what each file is, its size and orientation in
// every place the properties carry them, and what damaged or misnamed files give.
#include "platform/imaging/GXImageSource.h"

#include "platform/imaging/GXImageKeys.h"
#include "tests/platform/imaging/ImagingTestFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace platform::imaging;
using imagingtest::fixtures;
using platform::Dictionary;
using platform::get;

// The hint and the type are separate because the hint must not decide the type: the JPEG named
// .png is hinted as public.png and still has to report public.jpeg.
struct Expected {
    const char* name;
    const std::string& path;
    const char* hint; // what the file's name would make the caller expect
    const char* type;
    int64_t width, height;
    std::optional<int64_t> orientation; // at top level and in {TIFF}
    bool alpha;
    // False demands that the whole EXIF dictionary is missing, not merely its two dimensions.
    bool exifDimensions;
};

TEST(GXImageSource, EachFixtureNamesItsTypeSizeAndOrientation) {
    const auto& f = fixtures();
    const Expected cases[] = {
        {"oriented JPEG", f.orientedJpeg(), "public.jpeg", "public.jpeg", 4000, 3000, 6, false,
         true},
        {"PNG with alpha", f.pngWithAlpha(), "public.png", "public.png", 300, 200, {}, true, false},
        {"HEIC", f.heic(), "public.heic", "public.heic", 640, 480, 1, false, true},
        {"PDF page at 72 dpi", f.pdf(), "", "public.pdf", 595, 842, {}, true, false},
        {"JPEG named .png", f.jpegNamedPng(), "public.png", "public.jpeg", 640, 480, 1, false,
         true},
        {"truncated JPEG: its header is whole", f.truncatedJpeg(), "public.jpeg", "public.jpeg",
         640, 480, 1, false, true},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.name);
        Dictionary options;
        // An empty hint, as in the PDF row, leaves the key out, and typeHint() then has to return
        // an empty string.
        if (*c.hint)
            options[kGXImageSourceTypeIdentifierHint] = c.hint;
        auto source = GXImageSource::createWithURL(c.path, options);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->type(), c.type);
        EXPECT_EQ(source->typeHint(), c.hint);
        auto p = source->copyPropertiesAtIndex(0);
        ASSERT_TRUE(p);
        EXPECT_EQ(get<int64_t>(*p, kGXImagePropertyPixelWidth), c.width);
        EXPECT_EQ(get<int64_t>(*p, kGXImagePropertyPixelHeight), c.height);
        EXPECT_EQ(get<int64_t>(*p, kGXImagePropertyOrientation), c.orientation);
        auto* tiff = get<Dictionary>(*p, kGXImagePropertyTIFFDictionary);
        // A missing TIFF dictionary counts as no orientation, so rows without one pass whether the
        // dictionary is absent or only lacks the tag.
        EXPECT_EQ(tiff ? get<int64_t>(*tiff, kGXImagePropertyTIFFOrientation) : std::nullopt,
                  c.orientation);
        auto* exif = get<Dictionary>(*p, kGXImagePropertyExifDictionary);
        ASSERT_EQ(exif != nullptr, c.exifDimensions);
        if (exif) {
            EXPECT_EQ(get<int64_t>(*exif, kGXImagePropertyExifPixelXDimension), c.width);
            EXPECT_EQ(get<int64_t>(*exif, kGXImagePropertyExifPixelYDimension), c.height);
        }
        // The default is the opposite of the expected value, so a missing key fails: an opaque
        // fixture expects false and would read true.
        EXPECT_EQ(platform::getOr(*p, kGXImagePropertyHasAlpha, !c.alpha), c.alpha);
        // Sizes come only from the pixel keys here; raw sizes belong to camera raw files.
        EXPECT_FALSE(p->contains(kGXImagePropertyRawPixelWidth));
        EXPECT_FALSE(source->copyPropertiesAtIndex(1));
    }
}

TEST(GXImageSource, FilesThatAreNoImageGiveNoSource) {
    const auto& f = fixtures();
    // The name ends in .jpg, so refusing this file depends on looking at its contents.
    std::string text = imagingtest::scratchPath("notes.jpg");
    imagingtest::writeBytes(text, "plain text, not a picture");
    for (const std::string& path : {f.emptyFile(), text, imagingtest::scratchPath("absent.jpg")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(GXImageSource::createWithURL(path));
    }
    EXPECT_FALSE(GXImageSource::createWithData(""));
}

TEST(GXImageSource, ADescriptorReadsLikeThePathFromItsStart) {
    int fd = ::open(fixtures().orientedJpeg().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char skipped[16];
    // Leaves the file position at 16, past the JPEG's first marker; a source that read from there
    // would not find the start of the image.
    ASSERT_EQ(::read(fd, skipped, sizeof skipped), 16); // the caller's position does not matter
    // The caller closes the descriptor straight afterwards and only then asks for type and
    // properties, so the source may not depend on that number staying open.
    auto source = GXImageSource::createWithDescriptor(fd);
    ::close(fd);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), "public.jpeg");
    EXPECT_EQ(get<int64_t>(*source->copyPropertiesAtIndex(0), kGXImagePropertyOrientation), 6);
}

TEST(GXImageSource, TheOriginalProfileIsCarriedOnlyWhenAsked) {
    auto source = GXImageSource::createWithURL(fixtures().orientedJpeg());
    ASSERT_TRUE(source);
    auto plain = source->copyPropertiesAtIndex(0);
    // The option belongs to the single call, so one source gives both variants; without it just
    // the profile's name is reported and not its bytes.
    auto kept = source->copyPropertiesAtIndex(0, {{kGXImageSourceKeepOriginalProfile, true}});
    ASSERT_TRUE(plain && kept);
    EXPECT_EQ(platform::getOr<std::string>(*plain, kGXImagePropertyProfileName, ""),
              testsupport::ImageFixtures::kWideGamutProfileName);
    EXPECT_FALSE(plain->contains(kGXImagePropertyICCProfile));
    auto* profile = get<platform::Data>(*kept, kGXImagePropertyICCProfile);
    ASSERT_TRUE(profile);
    // The same profile, whatever the creation time lcms stamped in its header.
    std::string expected = testsupport::ImageFixtures::wideGamutProfile();
    ASSERT_EQ(profile->size(), expected.size());
    // The ICC header keeps its date in bytes 24 to 35, so the comparison starts at byte 36. The
    // sizes have to be equal before this point, which the fatal check above ensures.
    EXPECT_EQ(std::string(profile->begin() + 36, profile->end()), expected.substr(36));
}

} // namespace
