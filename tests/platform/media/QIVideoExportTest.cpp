/*
 * Runs video exports to their end and checks the status, the written file and the progress. An
 * item is first created from an input, an output and a target size, then given any extra metadata,
 * and only then started; its handler delivers the outcome asynchronously. An unusable input is
 * refused at creation, an unusable output only at the start.
 */
#include "platform/media/QIVideoExport.h"

#include "platform/media/QIVideoMetadata.h"
#include "tests/platform/media/MediaTestFiles.h"

#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using namespace platform::media;
using mediatest::fixtures;
using mediatest::scratchPath;

namespace {

struct Outcome {
    QIVideoExportStatus status;
    QIByteRange range;
    std::optional<Error> error;
};

// Starts the item and blocks until its handler has passed on the outcome, which also keeps the
// promise alive while the handler refers to it. A promise can be fulfilled only once, so the
// handler must not run twice. Cancelling comes after the start, so it acts on an export that is
// already under way.
Outcome startAndWait(QIVideoExport& item, bool cancelAtOnce = false) {
    std::promise<Outcome> done;
    auto started = item.startWithOutputHandler(
        [&done](QIVideoExportStatus s, QIByteRange r, const std::optional<Error>& e) {
            done.set_value({s, r, e});
        });
    EXPECT_TRUE(started.ok());
    if (cancelAtOnce)
        item.progress()->cancel();
    return done.get_future().get();
}

TEST(QIVideoExportTest, TargetSizeGivesAFileNearIt) {
    for (uint64_t target : {150'000u, 400'000u}) {
        SCOPED_TRACE(target);
        std::string out = scratchPath("single.mov");
        auto item = QIVideoExport::singlePassExportItem(fixtures().rotatedClip(), out, target);
        ASSERT_TRUE(item) << item.error().description();
        auto outcome = startAndWait(**item);
        ASSERT_EQ(outcome.status, QIVideoExportStatusFinished);
        struct stat st {};
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        // The file may be a tenth off its target: 135,000 to 165,000 bytes for 150,000, and
        // 360,000 to 440,000 for 400,000.
        EXPECT_NEAR(double(st.st_size), double(target), 0.1 * double(target));
        // The reported range has to cover the whole file, as its length is compared with the size
        // on disk.
        EXPECT_EQ(outcome.range.length, uint64_t(st.st_size));
        EXPECT_EQ((*item)->progress()->completedUnitCount(), 100);
    }
}

TEST(QIVideoExportTest, WritesItsAdditionalMetadataThroughDescriptors) {
    std::string out = scratchPath("tagged.mov");
    int in = ::open(fixtures().rotatedClip().c_str(), O_RDONLY | O_CLOEXEC);
    int dest = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Both descriptors are closed before the export starts, so the item must keep its own access
    // to the two files.
    auto item = QIVideoExport::singlePassExportItem(in, dest, 0);
    ::close(in);
    ::close(dest);
    ASSERT_TRUE(item);
    (*item)->setAdditionalMetadata(
        *QIVideoMetadata::metadataItemsWithMetadataType(1, Value("PAIR-1"), nullptr));
    EXPECT_FALSE((*item)->identifier().empty());
    ASSERT_EQ(startAndWait(**item).status, QIVideoExportStatusFinished);
    auto copy = MVAsset::assetWithURL(out);
    ASSERT_TRUE(copy && copy->firstVideoTrack());
    bool tagged = false;
    // The exported copy may carry other items too, so the tag is looked for by key and value and
    // not by position.
    for (const auto& i : copy->metadata())
        tagged |= i.key == QIVideoMetadata::keyForType(1) && i.value == "PAIR-1";
    EXPECT_TRUE(tagged);
}

TEST(QIVideoExportTest, CancellingTheProgressFailsWithCodeFive) {
    auto item = QIVideoExport::singlePassExportItem(fixtures().rotatedClip(),
                                                    scratchPath("cancelled.mov"), 0);
    ASSERT_TRUE(item);
    auto outcome = startAndWait(**item, true);
    EXPECT_EQ(outcome.status, QIVideoExportStatusFailed);
    // The error is optional and is read below, so the test must stop here if there is none.
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain(), kQIVideoExportErrorDomain);
    EXPECT_EQ(outcome.error->code(), kQIVideoExportErrorCancelled);
}

TEST(QIVideoExportTest, NoItemForWhatIsNoVideo) {
    for (const auto& path :
         {fixtures().audioOnly(), fixtures().truncatedClip(), scratchPath("absent.mov")}) {
        SCOPED_TRACE(path);
        auto item = QIVideoExport::singlePassExportItem(path, scratchPath("none.mov"), 0);
        ASSERT_FALSE(item);
        EXPECT_EQ(item.error().code(), kQIVideoExportErrorUnreadable);
    }
    // Here the input is good and the output's directory is missing. The item is still made, and
    // the failure shows in the result of starting it.
    auto item = QIVideoExport::singlePassExportItem(fixtures().rotatedClip(),
                                                    scratchPath("absent/out.mov"), 0);
    ASSERT_TRUE(item);
    EXPECT_FALSE((*item)->startWithOutputHandler([](auto, auto, const auto&) {}).ok());
}

} // namespace
