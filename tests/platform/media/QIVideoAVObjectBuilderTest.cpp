/*
 * Builds export sessions from an asset, optional adjustments and a preset name, and runs one to
 * its end. The exported file is opened again as an asset, so the trim and the turn are checked in
 * what was written, not in the session's settings. Requests that can't be met must fail when the
 * session is built, before any export starts.
 */
#include "platform/media/QIVideoAVObjectBuilder.h"

#include "tests/platform/media/MediaTestFiles.h"

#include <future>
#include <gtest/gtest.h>

using namespace platform;
using namespace platform::media;
using mediatest::fixtures;

namespace {

TEST(QIVideoAVObjectBuilderTest, SessionTrimsAndTurnsAsAdjusted) {
    auto asset = MVAsset::assetWithURL(fixtures().rotatedClip());
    // The kept part runs from 0.5 to 1.5, which is why the copy should last about one second.
    auto adjustments =
        QIVideoAdjustments::initWithPropertyListDictionary({{kQIVideoAdjustmentsTrimStartKey, 0.5},
                                                            {kQIVideoAdjustmentsTrimEndKey, 1.5},
                                                            {kQIVideoAdjustmentsRotationKey, 90}});
    ASSERT_TRUE(adjustments);
    auto session = QIVideoAVObjectBuilder(asset, adjustments)
                       .exportSessionWithPreset(MVAssetExportPresetSnapriver);
    ASSERT_TRUE(session) << session.error().description();
    std::string out = mediatest::scratchPath("adjusted.mov");
    (*session)->setOutputURL(out);
    std::promise<void> done;
    (*session)->exportAsynchronouslyWithCompletionHandler([&done] { done.set_value(); });
    // The export ends asynchronously; the handler fulfils the promise, and neither the status nor
    // the file is looked at before that. The promise has to live until then, as the handler holds
    // a reference to it.
    done.get_future().wait();
    ASSERT_EQ((*session)->status(), MVAssetExportSessionStatusCompleted);
    auto copy = MVAsset::assetWithURL(out);
    ASSERT_TRUE(copy && copy->firstVideoTrack());
    EXPECT_NEAR(copy->duration().seconds(), 1.0, 0.15);
    // The clip's own quarter turn and one more: upside down, sides as stored.
    MVAffineTransform halfTurn{-1, 0, 0, -1, 320, 240};
    // The half turn maps (x, y) to (320 - x, 240 - y), so (0, 0) goes to (320, 240) and the
    // picture still covers coordinates from zero up. The clip's 90 degrees and the added 90 must
    // combine into this one transform.
    EXPECT_EQ(copy->firstVideoTrack()->preferredTransform(), halfTurn);
    EXPECT_EQ(copy->firstVideoTrack()->displaySize().width, 320);
}

TEST(QIVideoAVObjectBuilderTest, UnusableRequestsGiveErrors) {
    auto clip = MVAsset::assetWithURL(fixtures().rotatedClip());
    auto sound = MVAsset::assetWithURL(fixtures().audioOnly());
    // A start of 5.0 without an end is acceptable by itself; it is wrong only against a clip of
    // about two seconds, so the builder has to compare the two.
    auto lateTrim = QIVideoAdjustments::initWithPropertyListDictionary(
        {{kQIVideoAdjustmentsTrimStartKey, 5.0}});
    struct Case {
        const char* name;
        std::shared_ptr<MVAsset> asset;
        std::shared_ptr<QIVideoAdjustments> adjustments;
        const char* preset;
    } cases[] = {
        {"unknown preset", clip, nullptr, "MVAssetExportPresetNone"},
        {"sound through a sharing preset", sound, nullptr, MVAssetExportPresetSnapriver},
        {"trim past the end", clip, lateTrim, MVAssetExportPresetPassthrough},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto session =
            QIVideoAVObjectBuilder(c.asset, c.adjustments).exportSessionWithPreset(c.preset);
        EXPECT_FALSE(session);
    }
}

} // namespace
