/*
 * Exports small fixture movies and opens the results again to see what was really written: codecs,
 * size, duration, metadata and the order of the atoms. Most tests build a session with sessionFor,
 * adjust it, and block in exportAndWait until the completion handler has run; status and error are
 * read after that. Failures are expected as a status and an error on the session, not as a missing
 * callback. The last test goes beneath the session and runs the transcoder directly on a
 * descriptor.
 */
#include "platform/media/MVAssetExportSession.h"

#include "tests/platform/media/MediaTestFiles.h"

#include <fcntl.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform::media;
using mediatest::fixtures;
using mediatest::scratchPath;

namespace {

// Turns the asynchronous export into a blocking call. The handler must run exactly once, on
// failure and cancelling too: without it the wait would never end, and a second call would throw
// from set_value. The promise can be a local because this function doesn't return before the
// handler has signalled.
MVAssetExportSessionStatus exportAndWait(const std::shared_ptr<MVAssetExportSession>& session) {
    std::promise<void> done;
    session->exportAsynchronouslyWithCompletionHandler([&done] { done.set_value(); });
    done.get_future().wait();
    return session->status();
}

// An unknown preset gives a null session, which is passed on untouched. The tests that use the
// result unchecked rely on naming a known preset.
std::shared_ptr<MVAssetExportSession> sessionFor(const std::string& path, const char* preset,
                                                 const std::string& out) {
    auto session =
        MVAssetExportSession::exportSessionWithAsset(MVAsset::assetWithURL(path), preset);
    if (session) {
        session->setOutputURL(out);
        session->setOutputFileType(MVFileTypeReelvaleMovie);
    }
    return session;
}

bool hasItem(const MVAsset& asset, const std::string& key) {
    for (const auto& item : asset.metadata())
        if (item.key == key)
            return true;
    return false;
}

// The offsets of the file's top-level atoms of one kind, the first one only.
int64_t atomOffset(const std::string& path, const std::string& type) {
    std::ifstream in(path, std::ios::binary);
    int64_t at = 0;
    unsigned char header[8];
    while (in.read(reinterpret_cast<char*>(header), 8)) {
        // An atom starts with a four-byte big-endian size, which counts the header itself, and a
        // four-byte type. Bytes 0, 0, 0, 20 at offset 0 thus put the next header at 20.
        uint64_t size = uint64_t(header[0]) << 24 | header[1] << 16 | header[2] << 8 | header[3];
        if (std::string(reinterpret_cast<char*>(header) + 4, 4) == type)
            return at;
        // A size of 1 means that the real size follows the type as eight bytes, as for very large
        // media data.
        if (size == 1) {
            unsigned char large[8];
            in.read(reinterpret_cast<char*>(large), 8);
            size = 0;
            for (unsigned char b : large)
                size = size << 8 | b;
        }
        // A size below 8 can't even cover the header. Stopping here also keeps a size of 0 from
        // reading the same atom for ever.
        if (size < 8)
            return -1;
        at += int64_t(size);
        in.seekg(at);
    }
    return -1;
}

TEST(MVAssetExportSessionTest, PassthroughKeepsStreamsDurationAndTurn) {
    std::string out = scratchPath("passthrough.mov");
    auto session = sessionFor(fixtures().rotatedClip(), MVAssetExportPresetPassthrough, out);
    ASSERT_EQ(exportAndWait(session), MVAssetExportSessionStatusCompleted);
    EXPECT_EQ(session->progress(), 1.0f);
    auto copy = MVAsset::assetWithURL(out);
    ASSERT_TRUE(copy && copy->duration().valid);
    EXPECT_NEAR(copy->duration().seconds(), 2.0, 0.1);
    ASSERT_TRUE(copy->firstVideoTrack());
    EXPECT_EQ(copy->firstVideoTrack()->codec(), "h264");
    // The turn is kept in the track's transform, so the copy is compared with the source's own
    // value and not with a matrix written out here.
    EXPECT_EQ(
        copy->firstVideoTrack()->preferredTransform(),
        MVAsset::assetWithURL(fixtures().rotatedClip())->firstVideoTrack()->preferredTransform());
    EXPECT_EQ(copy->tracksWithMediaType(MVMediaTypeAudio).size(), 1u);
}

// The presets set an upper size, and the picture keeps its shape: 1280 by 720 becomes 640 by 360,
// a half, or 960 by 540, three quarters. The 320 by 240 clip is below the limit and keeps its
// size.
TEST(MVAssetExportSessionTest, SharingPresetsGiveTheTablesSizeAndRate) {
    std::string wide = scratchPath("wide.mov");
    testsupport::MovieFixtures::Movie movie;
    movie.width = 1280;
    movie.height = 720;
    testsupport::MovieFixtures::writeMovie(wide, movie);
    struct Case {
        const char* preset;
        std::string source;
        double width, height;
    } cases[] = {
        {MVAssetExportPresetSnapriver, wide, 640, 360},
        {MVAssetExportPresetSnapriverVQ, wide, 960, 540},
        {MVAssetExportPresetSnapriver, fixtures().rotatedClip(), 320, 240}, // never enlarged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " of " + c.source);
        std::string out = scratchPath("shared.mov");
        auto session = sessionFor(c.source, c.preset, out);
        ASSERT_EQ(exportAndWait(session), MVAssetExportSessionStatusCompleted)
            << session->error()->description();
        auto copy = MVAsset::assetWithURL(out);
        ASSERT_TRUE(copy && copy->firstVideoTrack());
        auto video = *copy->firstVideoTrack();
        EXPECT_EQ(video.codec(), "h264");
        EXPECT_EQ(video.naturalSize().width, c.width);
        EXPECT_EQ(video.naturalSize().height, c.height);
        auto audio = copy->tracksWithMediaType(MVMediaTypeAudio);
        ASSERT_EQ(audio.size(), 1u);
        EXPECT_EQ(audio[0].codec(), "aac");
        // The rate is compared for the large source only, and within 35 percent, as an encoder
        // meets its target roughly: a target of 1,000,000 would accept 650,000 to 1,350,000.
        if (c.source == wide) {
            const MVExportPreset* preset = MVAssetExportSession::presetNamed(c.preset);
            EXPECT_NEAR(double(video.estimatedDataRate()), double(preset->videoBitRate),
                        0.35 * double(preset->videoBitRate));
        }
    }
}

TEST(MVAssetExportSessionTest, CompatibilityAndFileTypes) {
    auto rotated = MVAsset::assetWithURL(fixtures().rotatedClip());
    auto audio = MVAsset::assetWithURL(fixtures().audioOnly());
    auto truncated = MVAsset::assetWithURL(fixtures().truncatedClip());
    struct Case {
        const char* name;
        const char* preset;
        // A reference, so the three assets above must outlive the table. The truncated file has to
        // give an asset object as well, since it is dereferenced here; that it can't be used shows
        // only in the answer.
        const MVAsset& asset;
        std::string type;
        bool compatible;
    } cases[] = {
        {"passthrough of a clip", MVAssetExportPresetPassthrough, *rotated, MVFileTypeReelvaleMovie,
         true},
        {"sharing a clip", MVAssetExportPresetSnapriverVQ, *rotated, MVFileTypeReelvaleMovie, true},
        {"passthrough of sound", MVAssetExportPresetPassthrough, *audio, MVFileTypeReelvaleMovie,
         true},
        {"sharing sound: no picture", MVAssetExportPresetSnapriver, *audio, MVFileTypeReelvaleMovie,
         false},
        {"a truncated file", MVAssetExportPresetPassthrough, *truncated, MVFileTypeReelvaleMovie,
         false},
        {"another file type", MVAssetExportPresetPassthrough, *rotated, "public.mpeg-4", false},
        {"an unknown preset", "MVAssetExportPresetNone", *rotated, MVFileTypeReelvaleMovie, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            MVAssetExportSession::determineCompatibilityOfExportPreset(c.preset, c.asset, c.type),
            c.compatible);
    }
    auto clip = MVAssetExportSession::exportSessionWithAsset(rotated, MVAssetExportPresetSnapriver);
    EXPECT_EQ(clip->supportedFileTypes(), std::vector<std::string>{MVFileTypeReelvaleMovie});
    // A known preset that doesn't suit the asset still gives a session, one without file types. An
    // unknown preset, below, gives no session at all.
    auto sound = MVAssetExportSession::exportSessionWithAsset(audio, MVAssetExportPresetSnapriver);
    EXPECT_TRUE(sound->supportedFileTypes().empty());
    EXPECT_FALSE(MVAssetExportSession::exportSessionWithAsset(rotated, "MVAssetExportPresetNone"));
}

TEST(MVAssetExportSessionTest, TimeRangeTrims) {
    struct Case {
        const char* preset;
        // The range is a start and a length, not a start and an end: {0.5, 1} runs from 0.5 to
        // 1.5. A length of 0 means up to the end, so 1.5 into the two-second clip leaves 0.5.
        MVTimeRange range;
        double seconds;
    } cases[] = {
        {MVAssetExportPresetPassthrough, {0, 1}, 1},
        {MVAssetExportPresetSnapriver, {0.5, 1}, 1},
        {MVAssetExportPresetSnapriver, {1.5, 0}, 0.5}, // to the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " from " + std::to_string(c.range.start));
        std::string out = scratchPath("trimmed.mov");
        auto session = sessionFor(fixtures().rotatedClip(), c.preset, out);
        session->setTimeRange(c.range);
        ASSERT_EQ(exportAndWait(session), MVAssetExportSessionStatusCompleted);
        auto copy = MVAsset::assetWithURL(out);
        ASSERT_TRUE(copy && copy->duration().valid);
        EXPECT_NEAR(copy->duration().seconds(), c.seconds, 0.15);
    }
}

// In a movie file "moov" is the index and "mdat" the media data; a player can begin before the
// whole file has arrived if the index comes first.
TEST(MVAssetExportSessionTest, FaststartPutsTheIndexFirstThroughAPathOrADescriptor) {
    struct Case {
        const char* name;
        bool faststart;
        bool descriptor;
    } cases[] = {
        {"index at the end", false, false},
        {"faststart to a path", true, false},
        {"faststart to a descriptor", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = scratchPath("fast.mov");
        auto session = sessionFor(fixtures().rotatedClip(), MVAssetExportPresetPassthrough, out);
        session->setShouldOptimizeForNetworkUse(c.faststart);
        if (c.descriptor) {
            // Clears the path that sessionFor set, so the descriptor is the only destination left.
            session->setOutputURL("");
            int fd = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            // The test closes its descriptor before the export starts, so the session must hold
            // one of its own by then.
            session->setOutputDescriptor(fd);
            ::close(fd);
        }
        ASSERT_EQ(exportAndWait(session), MVAssetExportSessionStatusCompleted)
            << session->error()->description();
        int64_t moov = atomOffset(out, "moov"), mdat = atomOffset(out, "mdat");
        // Both offsets are checked before they are compared: a missing index gives -1, which would
        // pass for an index that comes first.
        ASSERT_GE(moov, 0);
        ASSERT_GE(mdat, 0);
        EXPECT_EQ(moov < mdat, c.faststart);
        auto copy = MVAsset::assetWithURL(out);
        EXPECT_NEAR(copy->duration().seconds(), 2.0, 0.1);
    }
}

TEST(MVAssetExportSessionTest, SharingFilterDropsTheLocation) {
    // The unfiltered round shows that a location is written at all; without it the filtered round
    // would prove nothing. The title must survive both, so a filter that drops everything fails
    // too.
    for (bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "filtered" : "as is");
        std::string out = scratchPath("filtered.mov");
        auto session = sessionFor(fixtures().rotatedClip(), MVAssetExportPresetPassthrough, out);
        if (filtered)
            session->setMetadataItemFilter(MVMetadataItemFilter::metadataItemFilterForSharing());
        session->setMetadata({{"location", "+48.8584+002.2945/"}, {"title", "Tower"}});
        ASSERT_EQ(exportAndWait(session), MVAssetExportSessionStatusCompleted);
        auto copy = MVAsset::assetWithURL(out);
        EXPECT_EQ(hasItem(*copy, "location"), !filtered);
        EXPECT_TRUE(hasItem(*copy, "title"));
    }
}

TEST(MVAssetExportSessionTest, CancelGivesCancelledStatus) {
    auto session = sessionFor(fixtures().rotatedClip(), MVAssetExportPresetSnapriverVQ,
                              scratchPath("cancelled.mov"));
    std::promise<void> done;
    session->exportAsynchronouslyWithCompletionHandler([&done] { done.set_value(); });
    // Cancelling follows the start at once, so the export has no time to finish, all the more as
    // this preset encodes anew. The handler must still run, or the wait below would not end.
    session->cancelExport();
    done.get_future().wait();
    EXPECT_EQ(session->status(), MVAssetExportSessionStatusCancelled);
    ASSERT_TRUE(session->error());
    EXPECT_EQ(session->error()->code(), kMVErrorCancelled);
}

TEST(MVAssetExportSessionTest, FailuresGiveFailedStatusAndAnError) {
    std::string target = scratchPath("target.mov");
    std::ofstream(target) << "keep";
    std::string link = scratchPath("link.mov");
    ::unlink(link.c_str());
    // A link left by an earlier run would make symlink fail, hence the unlink before it.
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    struct Case {
        const char* name;
        std::string source;
        const char* preset;
        std::string out;
        std::string type;
    } cases[] = {
        {"no such folder", fixtures().rotatedClip(), MVAssetExportPresetPassthrough,
         scratchPath("absent/out.mov"), MVFileTypeReelvaleMovie},
        {"output is a link", fixtures().rotatedClip(), MVAssetExportPresetPassthrough, link,
         MVFileTypeReelvaleMovie},
        {"unsupported file type", fixtures().rotatedClip(), MVAssetExportPresetPassthrough,
         scratchPath("x.mp4"), "public.mpeg-4"},
        {"sound through a sharing preset", fixtures().audioOnly(), MVAssetExportPresetSnapriver,
         scratchPath("y.mov"), MVFileTypeReelvaleMovie},
        {"truncated source", fixtures().truncatedClip(), MVAssetExportPresetPassthrough,
         scratchPath("z.mov"), MVFileTypeReelvaleMovie},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = sessionFor(c.source, c.preset, c.out);
        // Replaces the type that sessionFor set. All of these cases get a session, and the refusal
        // shows only once the export has run.
        session->setOutputFileType(c.type);
        EXPECT_EQ(exportAndWait(session), MVAssetExportSessionStatusFailed);
        EXPECT_TRUE(session->error());
    }
    // The export to the link must not have reached the file behind it, which still holds its first
    // text.
    std::ifstream in(target);
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "keep");
}

TEST(MVTranscoderTest, ProgressRisesToOne) {
    for (bool passthrough : {true, false}) {
        SCOPED_TRACE(passthrough ? "passthrough" : "transcode");
        MVTranscodeSettings settings;
        settings.passthrough = passthrough;
        // The rates count for the transcoding round, where sound and picture are encoded anew.
        settings.videoBitRate = 500'000;
        settings.audioBitRate = 64'000;
        std::string out = scratchPath("progress.mov");
        int fd = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        std::vector<double> seen;
        std::atomic<bool> cancel{false};
        MVTranscoder transcoder(MVAsset::assetWithURL(fixtures().rotatedClip()), settings);
        // run returns a status when the work is done, so the flag and the list can be locals. The
        // descriptor stays the caller's, which closes it afterwards.
        auto status = transcoder.run(fd, cancel, [&seen](double f) { seen.push_back(f); });
        ::close(fd);
        ASSERT_TRUE(status.ok()) << status.error().description();
        // At least three reports are wanted, so progress can't simply jump from start to end.
        ASSERT_GT(seen.size(), 2u);
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_GT(seen[i], seen[i - 1]);
        // The last report must be exactly 1.0. As each value has to exceed the one before, 1.0 can
        // be reported only once.
        EXPECT_EQ(seen.back(), 1.0);
    }
}

} // namespace
