// The video requests' rules that no client can steer the platform into: how a finished
// export's status reads, the animated image's units at the ends of its range, and each
// connection's own record of single-pass exports.
#include "photoderivatives/SkyshotAnimatedImageGenerator.h"
#include "photoderivatives/SkyshotDerivativeGenerator.h"
#include "photoderivatives/SkyshotServicesOptions.h"
#include "photoderivatives/SkyshotVideoTranscoder.h"
#include "platform/foundation/DevicePath.h"
#include "tests/support/MovieFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <thread>

namespace stillforge {
namespace {

namespace media = platform::media;

TEST(SkyshotVideoTranscoderTest, OnlyACompletedExportSucceeds) {
    const platform::Error cause("MVMediaErrorDomain", -17203);
    struct Case {
        media::MVAssetExportSessionStatus status;
        std::optional<int64_t> code; // none: success
        bool carriesCause;
    } cases[] = {
        {media::MVAssetExportSessionStatusUnknown, SkyshotServicesErrorExportFailed, false},
        {media::MVAssetExportSessionStatusWaiting, SkyshotServicesErrorExportFailed, false},
        {media::MVAssetExportSessionStatusExporting, SkyshotServicesErrorExportFailed, false},
        {media::MVAssetExportSessionStatusCompleted, std::nullopt, false},
        {media::MVAssetExportSessionStatusFailed, SkyshotServicesErrorExportFailed, true},
        {media::MVAssetExportSessionStatusCancelled, SkyshotServicesErrorExportCancelled, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.status));
        auto error = SkyshotVideoTranscoder::errorForFinishedExport(c.status, cause);
        ASSERT_EQ(error.has_value(), c.code.has_value());
        if (!error)
            continue;
        EXPECT_EQ(error->domain(), SkyshotServicesErrorDomain);
        EXPECT_EQ(error->code(), *c.code);
        ASSERT_EQ(error->underlyingError() != nullptr, c.carriesCause);
        if (c.carriesCause) {
            EXPECT_EQ(error->underlyingError()->code(), cause.code());
        }
    }
}

TEST(SkyshotDerivativeGeneratorTest, AFailedSinglePassItemIsCancelledOnlyForCodeFive) {
    struct Case {
        std::optional<platform::Error> failure;
        int64_t code;
    } cases[] = {
        {platform::Error(media::kQIVideoExportErrorDomain, media::kQIVideoExportErrorCancelled),
         SkyshotServicesErrorExportCancelled},
        {platform::Error(media::kQIVideoExportErrorDomain, media::kQIVideoExportErrorEncode),
         SkyshotServicesErrorExportFailed},
        {platform::Error(media::kQIVideoExportErrorDomain, media::kQIVideoExportErrorOutput),
         SkyshotServicesErrorExportFailed},
        {std::nullopt, SkyshotServicesErrorExportFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure ? c.failure->code() : -1);
        const platform::Error error = SkyshotDerivativeGenerator::errorForFailedItem(c.failure);
        EXPECT_EQ(error.domain(), SkyshotServicesErrorDomain);
        EXPECT_EQ(error.code(), c.code);
        ASSERT_TRUE(error.underlyingError());
        EXPECT_EQ(error.underlyingError()->domain(), media::kQIVideoExportErrorDomain);
    }
}

TEST(SkyshotAnimatedImageGeneratorTest, UnitsStayWithinTheTotal) {
    constexpr int64_t total = std::numeric_limits<int64_t>::max();
    struct Case {
        double fraction;
        int64_t units;
    } cases[] = {
        {0, 0}, {-0.25, 0}, {std::nan(""), 0}, {0.5, int64_t(1) << 62}, {1, total}, {1.5, total},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(SkyshotAnimatedImageGenerator::unitsForFraction(c.fraction), c.units);
    }
    EXPECT_EQ(SkyshotAnimatedImageGenerator::kProgressUnits, total);
}

// Two connections' generators over one device root with a clip that takes a while to export.
class SkyshotSinglePassTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips_ = new testsupport::TempDir();
        testsupport::MovieFixtures::Movie clip;
        clip.width = 640;
        clip.height = 480;
        clip.seconds = 6;
        testsupport::MovieFixtures::writeMovie(clips_->file("clip.mov"), clip);
    }
    static void TearDownTestSuite() { delete clips_; }
    void SetUp() override {
        platform::setDeviceRoot(root.path());
        std::filesystem::create_directories(platform::DevicePath(kMedia));
        std::filesystem::copy_file(clips_->file("clip.mov"),
                                   platform::DevicePath(std::string(kMedia) + "/clip.mov"));
    }
    static std::string url(const std::string& name) {
        return std::string("file://") + kMedia + "/" + name;
    }

    static constexpr const char* kMedia = "/private/var/mobile/Media";
    testsupport::TempDir root;
    std::shared_ptr<const SkyshotAllowedRoots> roots = std::make_shared<const SkyshotAllowedRoots>(
        std::vector<std::string>{"/private/var/mobile/Media/"});
    std::shared_ptr<SkyshotDerivativeGenerator> first =
        std::make_shared<SkyshotDerivativeGenerator>(roots);
    std::shared_ptr<SkyshotDerivativeGenerator> second =
        std::make_shared<SkyshotDerivativeGenerator>(roots);

private:
    static inline testsupport::TempDir* clips_ = nullptr;
};

TEST_F(SkyshotSinglePassTest, AnItemIsItsConnectionsOnlyWhileItRuns) {
    std::atomic<bool> replied{false};
    std::optional<std::string> answered;
    auto progress = first->singlePassTranscode(
        url("clip.mov"), url("out.mov"), SkyshotRequestOptions({}),
        [&](std::optional<std::string> destination, std::optional<platform::Error> error) {
            EXPECT_FALSE(error) << error->description();
            answered = destination;
            replied = true;
        });
    ASSERT_TRUE(progress);
    // Seen from the export's own progress, so while it is surely running. The observer may
    // outlive the test's frame: it holds what it uses.
    struct Seen {
        std::mutex lock;
        std::vector<std::pair<size_t, size_t>> counts;
    };
    auto seen = std::make_shared<Seen>();
    std::weak_ptr<platform::JXProgress> weak = progress;
    progress->addObserver([seen, weak, mine = first, theirs = second] {
        auto p = weak.lock();
        if (!p || p->completedUnitCount() >= p->totalUnitCount())
            return;
        std::lock_guard lock(seen->lock);
        seen->counts.emplace_back(mine->singlePassExportItemsInProgressCount(),
                                  theirs->singlePassExportItemsInProgressCount());
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return replied.load(); }, std::chrono::seconds(60)));
    EXPECT_EQ(answered, url("out.mov"));
    EXPECT_EQ(first->singlePassExportItemsInProgressCount(), 0u);
    std::lock_guard lock(seen->lock);
    ASSERT_FALSE(seen->counts.empty());
    for (const auto& [mine, theirs] : seen->counts) {
        EXPECT_EQ(mine, 1u);
        EXPECT_EQ(theirs, 0u);
    }
}

TEST_F(SkyshotSinglePassTest, AConnectionsThirdLongRequestWaitsForOneOfItsTwoToAnswer) {
    struct Events {
        std::mutex lock;
        std::vector<std::string> order;
        std::atomic<int> replies{0};
    };
    auto events = std::make_shared<Events>();
    auto reply = [events](std::optional<std::string>, std::optional<platform::Error> error) {
        EXPECT_FALSE(error);
        std::lock_guard lock(events->lock);
        events->order.push_back("answered");
        ++events->replies;
    };
    const SkyshotRequestOptions options({});
    first->singlePassTranscode(url("clip.mov"), url("a.mov"), options, reply);
    first->singlePassTranscode(url("clip.mov"), url("b.mov"), options, reply);
    // Another connection is not held up by this one's.
    ASSERT_TRUE(second->singlePassTranscode(url("clip.mov"), url("d.mov"), options, reply));
    std::thread third([&] {
        first->singlePassTranscode(url("clip.mov"), url("c.mov"), options, reply);
        std::lock_guard lock(events->lock);
        events->order.push_back("third started");
    });
    third.join();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return events->replies == 4; }, std::chrono::seconds(120)));
    std::lock_guard lock(events->lock);
    ASSERT_EQ(events->order.size(), 5u);
    EXPECT_EQ(events->order[0], "answered");
}

TEST_F(SkyshotSinglePassTest, AnItemThatNeverStartsIsNotKept) {
    std::optional<platform::Error> failure;
    auto progress = first->singlePassTranscode(
        url("missing.mov"), url("out.mov"), SkyshotRequestOptions({}),
        [&](std::optional<std::string>, std::optional<platform::Error> error) { failure = error; });
    EXPECT_FALSE(progress);
    ASSERT_TRUE(failure);
    EXPECT_EQ(first->singlePassExportItemsInProgressCount(), 0u);
}

} // namespace
} // namespace stillforge
