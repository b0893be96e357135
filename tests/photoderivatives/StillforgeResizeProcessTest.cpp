// Resize requests through the running service: which path each input takes, what it writes,
// and what each failure answers.
#include "platform/imaging/QIImageMetadata.h"
#include "tests/photoderivatives/StillforgeProcessFixture.h"

namespace stftest {
namespace {

using StillforgeResizeProcessTest = StillforgeProcessFixture;

constexpr const char* kMax = "SkyshotServicesOptionMaximumPixelCountKey=int:";
constexpr const char* kSignature = "SkyshotServicesOptionOriginatingSignatureKey=str:";
constexpr const char* kColour = "SkyshotServicesOptionColorOutputKey=int:";
constexpr const char* kTarget = "SkyshotServicesOptionTargetFileSizeKey=uint:";
constexpr const char* kPassthrough = "SkyshotServicesOptionIsPassthroughConversionKey=bool:true";
constexpr const char* kBakeIn = "SkyshotServicesOptionBakeInOrientationKey=bool:true";

std::string opt(const char* key, const std::string& value) {
    return key + value;
}

TEST_F(StillforgeResizeProcessTest, EachInputTakesItsPathAndEveryFailureIsAnswered) {
    const std::string hw = "Performing hardware resize", sw = "Performing software resize";
    struct Case {
        const char* what;
        std::string input, destination;
        std::vector<std::string> options;
        std::string answer; // "" for "resized <destination>"
        std::string size;   // of the result, "" when not checked
        bool linked;
        std::string logged, notLogged;
        std::optional<std::string> signature; // the result's type 2 metadata
    } cases[] = {
        {"12 MP to 3 MP",
         "photo.JPG",
         "r1.jpg",
         {opt(kMax, "3000000")},
         "",
         "2000x1500",
         false,
         hw,
         sw,
         std::nullopt},
        {"kept size, extensions equal but for case",
         "photo.JPG",
         "r2.jpg",
         {opt(kMax, "12000000")},
         "",
         "4000x3000",
         true,
         "returning the input file directly",
         hw,
         std::nullopt},
        {"a signature re-encodes",
         "photo.JPG",
         "r3.jpg",
         {opt(kMax, "12000000"), opt(kSignature, "S")},
         "",
         "4000x3000",
         false,
         hw,
         "",
         std::string("S")},
        {"an empty signature clears it",
         "r3.jpg",
         "r4.jpg",
         {opt(kMax, "12000000"), opt(kSignature, "")},
         "",
         "4000x3000",
         false,
         hw,
         "",
         std::nullopt},
        {"a PNG never takes the hardware path",
         "alpha.png",
         "r5.png",
         {opt(kMax, "30000")},
         "",
         "212x141",
         false,
         sw,
         hw,
         std::nullopt},
        {"colour 2 takes the software path",
         "photo.JPG",
         "r6.jpg",
         {opt(kMax, "3000000"), opt(kColour, "2")},
         "",
         "2000x1500",
         false,
         sw,
         hw,
         std::nullopt},
        {"a PDF at 72 dpi",
         "page.pdf",
         "r7.jpg",
         {opt(kMax, "12000000")},
         "",
         "595x842",
         false,
         sw,
         hw,
         std::nullopt},
        {"the target-size loop gives up after seven",
         "photo.JPG",
         "r8.jpg",
         {opt(kMax, "3000000"), opt(kTarget, "1")},
         "",
         "2000x1500",
         false,
         "re-transcoding with explicit quality: 0.825000",
         "",
         std::nullopt},
        {"a missing input",
         "none.jpg",
         "r9.jpg",
         {},
         "error SkyshotServicesErrorDomain 0 Input file does not exist",
         "",
         false,
         "Input file does not exist: ",
         "",
         std::nullopt},
        {"an unreadable input",
         "empty.jpg",
         "r10.jpg",
         {},
         "error SkyshotServicesErrorDomain 1 unable to create image source from " +
             url("DCIM/empty.jpg"),
         "",
         false,
         "",
         "",
         std::nullopt},
        {"pass-through rewrites the metadata only",
         "photo.JPG",
         "r11.jpg",
         {kPassthrough, opt(kSignature, "P")},
         "",
         "4000x3000",
         false,
         "Performing pass through conversion",
         hw,
         std::string("P")},
        {"pass-through's own status",
         "shot.heic",
         "r12.jpg",
         {kPassthrough},
         "error JXOSStatusErrorDomain -17102",
         "",
         false,
         "Unable to copy image: -17102",
         "",
         std::nullopt},
        {"no maximum is no limit",
         "small.png",
         "r13.jpg",
         {},
         "",
         "640x480",
         false,
         hw,
         sw,
         std::nullopt},
        {"a zero maximum is no limit",
         "small.png",
         "r14.jpg",
         {opt(kMax, "0")},
         "",
         "640x480",
         false,
         hw,
         sw,
         std::nullopt},
        {"a negative maximum is no limit",
         "small.png",
         "r15.jpg",
         {opt(kMax, "-3")},
         "",
         "640x480",
         false,
         hw,
         sw,
         std::nullopt},
        {"baking in orientation 6 never links",
         "photo.JPG",
         "r16.jpg",
         {opt(kMax, "12000000"), kBakeIn},
         "",
         "3000x4000",
         false,
         hw,
         "",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t logStart = serviceLog().size();
        std::vector<std::string> args{"resize", url("DCIM/" + c.input),
                                      url("DCIM/" + c.destination)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const std::string line = one(args);
        if (c.answer.empty())
            EXPECT_EQ(line, "resized " + url("DCIM/" + c.destination));
        else
            EXPECT_EQ(line.rfind(c.answer, 0), 0u) << line;
        // Replies carry the request's destination, errors included.
        EXPECT_NE(line.find(url("DCIM/" + c.destination)), std::string::npos) << line;
        const std::string log = serviceLog().substr(logStart);
        if (!c.logged.empty()) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        }
        if (!c.notLogged.empty()) {
            EXPECT_EQ(log.find(c.notLogged), std::string::npos) << log;
        }
        const std::string out = "DCIM/" + c.destination;
        if (!c.size.empty()) {
            EXPECT_EQ(sizeOf(out), c.size);
            EXPECT_EQ(inode(out) == inode("DCIM/" + c.input), c.linked);
            EXPECT_EQ(platform::imaging::QIImageMetadata::readMetadataType(2, propertiesOf(out)),
                      c.signature);
        }
    }
}

TEST_F(StillforgeResizeProcessTest, TheOutputIsJpegAndSRGBWhenAsked) {
    EXPECT_EQ(one({"resize", url("DCIM/alpha.png"), url("DCIM/out.png"), opt(kMax, "30000")}),
              "resized " + url("DCIM/out.png"));
    auto jpeg = platform::imaging::GXImageSource::createWithURL(media("DCIM/out.png"));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->type(), "public.jpeg");
    EXPECT_EQ(one({"resize", url("DCIM/photo.JPG"), url("DCIM/srgb.jpg"), opt(kMax, "3000000"),
                   opt(kColour, "2")}),
              "resized " + url("DCIM/srgb.jpg"));
    const auto profile = platform::getOr<std::string>(
        propertiesOf("DCIM/srgb.jpg"), platform::imaging::kGXImagePropertyProfileName, "");
    EXPECT_NE(profile.find("sRGB"), std::string::npos) << profile;
}

TEST_F(StillforgeResizeProcessTest, TheTargetSizeLoopTriesSevenQualitiesAtMost) {
    EXPECT_EQ(one({"resize", url("DCIM/photo.JPG"), url("DCIM/tiny.jpg"), opt(kMax, "3000000"),
                   opt(kTarget, "1")}),
              "resized " + url("DCIM/tiny.jpg"));
    const std::string log = serviceLog();
    EXPECT_EQ(count(log, "Transcoded image is too large"), 7u) << log;
    EXPECT_NE(log.find("Transcoded image 8 times"), std::string::npos) << log;
    // A target the default quality meets needs no retry.
    EXPECT_EQ(one({"resize", url("DCIM/photo.JPG"), url("DCIM/fits.jpg"), opt(kMax, "3000000"),
                   opt(kTarget, "100000000")}),
              "resized " + url("DCIM/fits.jpg"));
    EXPECT_EQ(count(serviceLog(), "Transcoded image is too large"), 7u);
}

} // namespace
} // namespace stftest
