#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "installhelper/utilities/ZEDigest.h"
#include "platform/digest/Digest.h"
#include "platform/foundation/Hex.h"
#include "tests/installhelper/ZELogCapture.h"
#include "tests/support/TempDir.h"

using platform::fs::FileURL;

namespace {

struct ChunkRecorder {
    ChunkRecorder() {
        installhelper::ZEObserveDigestChunksForTesting([this](size_t n) { chunks.push_back(n); });
    }
    ~ChunkRecorder() { installhelper::ZEObserveDigestChunksForTesting({}); }
    std::vector<size_t> chunks;
};

TEST(ZEDigest, EmptyFileIsTheDigestOfNothing) {
    testsupport::TempDir dir("zedigest");
    std::ofstream(dir.file("empty")).close();
    ChunkRecorder recorder;
    EXPECT_EQ(installhelper::ZECreateSHA256Digest(FileURL::fileURLWithPath(dir.file("empty"))),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_TRUE(recorder.chunks.empty());
}

TEST(ZEDigest, ReadsInChunksOf64KiB) {
    testsupport::TempDir dir("zedigest");
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + 3);
    std::ofstream(dir.file("big"), std::ios::binary) << bytes;
    ChunkRecorder recorder;
    auto digest = installhelper::ZECreateSHA256Digest(FileURL::fileURLWithPath(dir.file("big")));
    auto expected = platform::Digest::compute(platform::DigestAlgorithm::SHA256, bytes);
    ASSERT_TRUE(expected);
    EXPECT_EQ(digest, platform::hexString(*expected));
    EXPECT_EQ(recorder.chunks, (std::vector<size_t>{65536, 65536, 65536, 3392}));
}

TEST(ZEDigest, MissingFileLogsBothLines) {
    testsupport::TempDir dir("zedigest");
    installhelpertest::ZELogCapture log;
    EXPECT_FALSE(installhelper::ZECreateSHA256Digest(FileURL::fileURLWithPath(dir.file("none"))));
    auto open = log.find("failed to open " + dir.file("none") + " : No such file or directory");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->function, "_ReadFile");
    auto summary = log.find("Failed to read " + dir.file("none"));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->function, "ZECreateSHA256Digest");
}

TEST(ZEDigest, ADirectoryCannotBeRead) {
    testsupport::TempDir dir("zedigest");
    installhelpertest::ZELogCapture log;
    // A directory opens read-only but its read fails.
    EXPECT_FALSE(installhelper::ZECreateSHA256Digest(FileURL::fileURLWithPath(dir.path())));
}

} // namespace
