// The hardware path's quality retries and its failures, with the transcode driven by a fake:
// the qualities it is asked for, what is written, and the software path taking over.
#include "photoderivatives/SkyshotAllowedRoots.h"
#include "photoderivatives/SkyshotImageResizer.h"
#include "photoderivatives/SkyshotServicesOptions.h"
#include "photoderivatives/SkyshotSoftwareResize.h"
#include "platform/foundation/DevicePath.h"
#include "platform/imaging/GXImageSource.h"
#include "platform/imaging/QIQuince.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempDir.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace stillforge {
namespace {

using platform::Dictionary;

constexpr const char* kInput = "file:///private/var/mobile/Media/in.jpg";
constexpr const char* kOutput = "file:///private/var/mobile/Media/out.jpg";

class SkyshotTranscodeLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setDeviceRoot(root.path());
        std::filesystem::create_directories(platform::DevicePath("/private/var/mobile/Media"));
        testsupport::ImageFixtures::writeJpeg(host("in.jpg"), 64, 48, 1);
    }
    static std::string host(const std::string& name) {
        return platform::DevicePath("/private/var/mobile/Media/" + name);
    }
    static std::string read(const std::string& name) {
        std::ifstream in(host(name), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // A transcode whose data is 1000 bytes at the default quality and quality·1000 bytes
    // otherwise; each quality asked is recorded. A status other than 0 from the call numbered
    // `failAt` on.
    SkyshotTranscoder::Transcode fake(size_t failAt = 100, bool empty = false) {
        return [this, failAt, empty](const std::string&, std::string* data, const Dictionary&,
                                     const Dictionary*, double quality) -> int32_t {
            qualities.push_back(quality);
            if (qualities.size() > failAt)
                return platform::imaging::kQIQuinceStatusDecodeFailed;
            *data =
                empty ? std::string()
                      : std::string(quality < 0 ? 1000 : size_t(std::lround(quality * 1000)), 'x');
            return 0;
        };
    }
    std::optional<platform::Error> resize(SkyshotTranscoder::Transcode transcode, uint64_t target) {
        return SkyshotImageResizer(roots, std::move(transcode))
            .resize(kInput, kOutput,
                    SkyshotRequestOptions(
                        Dictionary{{SkyshotServicesOptionMaximumPixelCountKey, int64_t(1000)},
                                   {SkyshotServicesOptionTargetFileSizeKey, target}}));
    }

    testsupport::TempDir root{"skyshot-transcode"};
    SkyshotAllowedRoots roots{{"/private/var/mobile/Media/"}};
    std::vector<double> qualities;
};

TEST_F(SkyshotTranscodeLoopTest, RetriesFromPoint825AndStopsOnceTheDataFits) {
    struct Case {
        uint64_t target;
        std::vector<double> asked;
        size_t written;
    } cases[] = {
        {0, {-1}, 1000},
        {2000, {-1}, 1000},
        {500, {-1, 0.825, 0.7, 0.575, 0.45}, 450},
        // Still too large after seven retries: the last data is kept.
        {1, {-1, 0.825, 0.7, 0.575, 0.45, 0.325, 0.2, 0.075}, 75},
    };
    for (const auto& c : cases) {
        qualities.clear();
        EXPECT_FALSE(resize(fake(), c.target)) << c.target;
        ASSERT_EQ(qualities.size(), c.asked.size()) << c.target;
        for (size_t i = 0; i < c.asked.size(); ++i)
            EXPECT_NEAR(qualities[i], c.asked[i], 1e-9) << c.target;
        EXPECT_EQ(read("out.jpg").size(), c.written) << c.target;
    }
}

// A failed or empty transcode is no result: the software path writes a real JPEG instead.
TEST_F(SkyshotTranscodeLoopTest, AFailedOrEmptyTranscodeFallsBackToTheSoftwarePath) {
    struct Case {
        const char* what;
        SkyshotTranscoder::Transcode transcode;
        uint64_t target;
    } cases[] = {
        {"the first transcode fails", fake(0), 0},
        {"a retry fails", fake(2), 500},
        {"zero bytes", fake(100, true), 0},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(host("out.jpg"));
        EXPECT_FALSE(resize(c.transcode, c.target)) << c.what;
        auto written = platform::imaging::GXImageSource::createWithURL(host("out.jpg"));
        ASSERT_TRUE(written) << c.what;
        EXPECT_EQ(written->type(), "public.jpeg") << c.what;
    }
}

// A source whose properties cannot be read (its frame claims 20000x20000, past the decode
// limits) is no full-size encode reported as success: error 2, nothing written.
TEST_F(SkyshotTranscodeLoopTest, TheSoftwarePathWithoutPropertiesIsAWriteFailure) {
    std::string bytes = read("in.jpg");
    const size_t sof = bytes.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    bytes.replace(sof + 5, 4, "\x4E\x20\x4E\x20");
    auto source = platform::imaging::GXImageSource::createWithData(bytes);
    ASSERT_TRUE(source);
    ASSERT_FALSE(source->copyPropertiesAtIndex(0));
    auto destination = roots.openDestination(kOutput);
    ASSERT_TRUE(destination);
    platform::Error error;
    EXPECT_FALSE(SkyshotSoftwareResize::resize(source, *destination, {100, 75},
                                               SkyshotRequestOptions(Dictionary{}), &error));
    EXPECT_EQ(error.domain(), SkyshotServicesErrorDomain);
    EXPECT_EQ(error.code(), SkyshotServicesErrorImageWriteFailed);
    EXPECT_FALSE(std::filesystem::exists(host("out.jpg")));
}

} // namespace
} // namespace stillforge
