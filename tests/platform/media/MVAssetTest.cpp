/*
 * Opens the fixtures and some broken files as assets and checks what can be read from them.
 * Opening and reading are separate steps: a path or descriptor that can't serve as a file gives no
 * asset, while a file with unusable contents gives an asset that reports itself unreadable. The
 * tests therefore check the pointer first and then the duration, tracks and metadata.
 */
#include "platform/media/MVAsset.h"

#include "tests/platform/media/MediaTestFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform::media;
using mediatest::fixtures;

namespace {

TEST(MVAssetTest, DurationAndTracksOfEachFixture) {
    struct Case {
        const char* name;
        std::string path;
        bool durationValid;
        bool video;
        size_t audioTracks;
    } cases[] = {
        {"rotated clip", fixtures().rotatedClip(), true, true, 1},
        {"audio only", fixtures().audioOnly(), true, false, 1},
        {"truncated: its index is gone", fixtures().truncatedClip(), false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto asset = MVAsset::assetWithURL(c.path);
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->duration().valid, c.durationValid);
        // The seconds are compared only for a valid duration; the truncated clip has none to
        // compare.
        if (c.durationValid) {
            EXPECT_NEAR(asset->duration().seconds(), 2.0, 0.1);
        }
        EXPECT_EQ(asset->firstVideoTrack().has_value(), c.video);
        EXPECT_EQ(asset->tracksWithMediaType(MVMediaTypeAudio).size(), c.audioTracks);
    }
}

TEST(MVAssetTest, RotatedClipHasItsSizeTransformAndLocation) {
    auto asset = MVAsset::assetWithURL(fixtures().rotatedClip());
    ASSERT_TRUE(asset);
    auto track = asset->firstVideoTrack();
    ASSERT_TRUE(track);
    EXPECT_EQ(track->codec(), "h264");
    EXPECT_EQ(track->naturalSize().width, 320);
    EXPECT_EQ(track->naturalSize().height, 240);
    // With x' = -y + 240 and y' = x, the stored corner (0, 0) goes to (240, 0) and (320, 240) goes
    // to (0, 320). The 240 moves the turned picture back to coordinates from zero up, which gives
    // the 240x320 display size.
    MVAffineTransform quarterTurn{0, 1, -1, 0, 240, 0};
    EXPECT_EQ(track->preferredTransform(), quarterTurn);
    EXPECT_EQ(track->displaySize().width, 240);
    EXPECT_EQ(track->displaySize().height, 320);
    bool located = false;
    // The flag gathers over the whole list, so the location may stand anywhere among other items.
    for (const auto& item : asset->metadata())
        located |= item.key == "location" && item.value == "+48.8584+002.2945/";
    EXPECT_TRUE(located);
}

TEST(MVAssetTest, OpensThroughADescriptorTheCallerKeeps) {
    int fd = ::open(fixtures().rotatedClip().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto asset = MVAsset::assetWithDescriptor(fd);
    ::close(fd); // the asset has its own copy
    ASSERT_TRUE(asset);
    EXPECT_TRUE(asset->duration().valid);
    EXPECT_TRUE(asset->firstVideoTrack());
}

TEST(MVAssetTest, OutsideInputGivesNoAssetOrAnUnreadableOne) {
    EXPECT_FALSE(MVAsset::assetWithURL(mediatest::scratchPath("absent.mov")));
    EXPECT_FALSE(MVAsset::assetWithURL("/tmp"));
    EXPECT_FALSE(MVAsset::assetWithDescriptor(-1));
    // The atom's literal is split because a hex escape takes in as many hex digits as follow, and
    // the f of ftyp would be one of them. Its 12 bytes are a four-byte size, 0xffffffff, and eight
    // bytes of text, so the claimed size far exceeds the file.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "this is no movie at all"},
        {"an atom claiming 4 GiB", std::string("\xff\xff\xff\xff"
                                               "ftypqt  ",
                                               12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name is the same for all cases; writeBytes truncates, so no bytes of a longer
        // earlier case remain.
        std::string path = mediatest::scratchPath("bad.mov");
        mediatest::writeBytes(path, c.bytes);
        auto asset = MVAsset::assetWithURL(path);
        ASSERT_TRUE(asset);
        EXPECT_FALSE(asset->isReadable());
        EXPECT_FALSE(asset->duration().valid);
        EXPECT_TRUE(asset->tracks().empty());
    }
}

} // namespace
