#include "installhelper/delta/PatchFile.h"

#include "tests/installhelper/delta/DeltaTestSupport.h"
#include "tests/support/TempDir.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace installhelper;
using namespace deltatest;

namespace {

// patchFile over strings, recording what it asked for.
struct MemoryPatch {
    std::string old;
    std::string patch;
    std::string out;
    std::vector<size_t> oldReads;
    std::vector<int> patchOperations;
    int writes = 0;
    bool failWrites = false;

    static ssize_t readAt(const std::string& from, void* buffer, size_t length, int64_t offset) {
        if (offset < 0 || uint64_t(offset) > from.size())
            return -1;
        size_t n = std::min(length, from.size() - size_t(offset));
        memcpy(buffer, from.data() + offset, n);
        return ssize_t(n);
    }

    bool apply() {
        PatchIOFunction oldReader = [&](int, void* buffer, size_t length, int64_t offset) {
            oldReads.push_back(length);
            return readAt(old, buffer, length, offset);
        };
        PatchIOFunction patchReader = [&](int op, void* buffer, size_t length, int64_t offset) {
            patchOperations.push_back(op);
            return readAt(patch, buffer, length, offset);
        };
        PatchIOFunction newWriter = [&](int, void* buffer, size_t length,
                                        int64_t offset) -> ssize_t {
            ++writes;
            if (failWrites)
                return -1;
            if (out.size() < size_t(offset) + length)
                out.resize(size_t(offset) + length);
            memcpy(out.data() + offset, buffer, length);
            return ssize_t(length);
        };
        return patchFile(oldReader, patchReader, patch.size(), newWriter);
    }
};

std::string withLengths(std::string patch, uint64_t controlLength, uint64_t diffLength) {
    for (int i = 0; i < 8; ++i) {
        patch[8 + i] = char(controlLength >> (8 * i));
        patch[16 + i] = char(diffLength >> (8 * i));
    }
    return patch;
}

class PatchFileTest : public DeltaLogTest {};

TEST_F(PatchFileTest, NewSizeZeroGivesEmptyOutputWithoutReadingATriple) {
    MemoryPatch p;
    p.patch = patchFromBlocks("not bzip2 at all", "", "", 0);
    ASSERT_TRUE(p.apply()) << allMessages();
    EXPECT_TRUE(p.out.empty());
    EXPECT_EQ(p.writes, 0);
    EXPECT_EQ(p.patchOperations, std::vector<int>{kPatchOpReadHeader});
}

TEST_F(PatchFileTest, BadHeaderFailsBeforeAnyOutput) {
    struct Case {
        const char* name;
        std::string patch;
        std::string message;
    } cases[] = {
        {"empty", "", "failed to read header: "},
        {"31 bytes", makePatch({{1, 0, 0}}, "a", "", 1).substr(0, 31), "failed to read header: "},
        {"other magic", "BSDIFF41" + makePatch({{1, 0, 0}}, "a", "", 1).substr(8), "bad magic\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPatch p;
        p.old = "a";
        p.patch = c.patch;
        EXPECT_FALSE(p.apply());
        EXPECT_EQ(p.writes, 0);
        bool found = false;
        for (const auto& line : lines())
            found =
                found || (line.function == "patchFile" && line.message.rfind(c.message, 0) == 0);
        EXPECT_TRUE(found) << allMessages();
    }
}

TEST_F(PatchFileTest, NegativeZMovesBackwardsAndDiffBytesAddModulo256) {
    MemoryPatch p;
    p.old = "ABCDEFGH";
    std::string diff = {0, 0, 0, 0, char(0xFF), 1, 0, 0};
    p.patch = makePatch({{4, 0, -4}, {4, 2, 0}}, diff, "xy", 10);
    ASSERT_TRUE(p.apply()) << allMessages();
    EXPECT_EQ(p.out, "ABCD@CCDxy");
}

TEST_F(PatchFileTest, LongDiffRunIsChunkedWithTheResultOfOnePass) {
    MemoryPatch p;
    p.old = randomBytes(70000, 1);
    std::string diff = randomBytes(70000, 2);
    p.patch = makePatch({{70000, 0, 0}}, diff, "", 70000);
    ASSERT_TRUE(p.apply()) << allMessages();
    std::string expected(70000, '\0');
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = char(uint8_t(p.old[i]) + uint8_t(diff[i]));
    EXPECT_EQ(p.out, expected);
    EXPECT_EQ(p.oldReads, (std::vector<size_t>{65536, 4464}));
    EXPECT_EQ(p.writes, 2);
}

TEST_F(PatchFileTest, BrokenPatchesFailWithTheirMessage) {
    std::string five(5, '\0');
    struct Case {
        const char* name;
        std::string old;
        std::string patch;
        std::vector<std::pair<std::string, std::string>> messages; // function, message
    } cases[] = {
        {"control block ends early",
         "",
         makePatch({{0, 5, 0}}, "", "hello", 10),
         {{"patchFile", "failed to read control block\n"}}},
        {"old file too short",
         "abc",
         makePatch({{10, 0, 0}}, std::string(10, '\0'), "", 10),
         {{"patchFile", "read 3 from orig file, expected 10\n"}}},
        {"old position before the file",
         "abcd",
         makePatch({{0, 0, -10}, {4, 0, 0}}, "\0\0\0\0", "", 4),
         {{"patchFile", "read -1 from orig file, expected 4\n"}}},
        {"diff block too short",
         "abcdefghij",
         makePatch({{10, 0, 0}}, "1234", "", 10),
         {{"patchFile", "read 4 from diff sect, expected 10\n"}}},
        {"extra block too short",
         "",
         makePatch({{0, 10, 0}}, "", "abc", 10),
         {{"patchFile", "read 3 from extra sect, expected 10\n"}}},
        {"control block not bzip2",
         "",
         patchFromBlocks("garbage!", bzip2(""), bzip2(five), 5),
         {{"BZRead", "BZ2_bzRead failed: -5\n"}, {"patchFile", "failed to read control block\n"}}},
        {"diff block past the end of the patch",
         "abcd",
         withLengths(makePatch({{4, 0, 0}}, "\0\0\0\0", "", 4), 1ull << 40, 0),
         {{"BZRead", "BZ2_bzRead failed: -7\n"},
          {"patchFile", "read -1 from diff sect, expected 4\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLines();
        MemoryPatch p;
        p.old = c.old;
        p.patch = c.patch;
        EXPECT_FALSE(p.apply());
        for (const auto& [function, message] : c.messages)
            EXPECT_TRUE(logged(function, message)) << allMessages();
    }
}

TEST_F(PatchFileTest, FailedWriteFails) {
    MemoryPatch p;
    p.patch = makePatch({{0, 4, 0}}, "", "abcd", 4);
    p.failWrites = true;
    EXPECT_FALSE(p.apply());
    EXPECT_TRUE(logged("patchFile", "wrote -1 to new file, expected 4\n")) << allMessages();
}

TEST_F(PatchFileTest, TriplesMayNotWritePastTheNewSize) {
    struct Case {
        const char* name;
        std::vector<Triple> triples;
        std::string diff;
        std::string extra;
        size_t writtenAtMost;
    } cases[] = {
        {"diff run", {{11, 0, 0}}, std::string(11, '\0'), "", 0},
        {"extra run", {{0, 11, 0}}, "", std::string(11, 'e'), 0},
        {"extra after diff", {{6, 5, 0}}, std::string(6, '\0'), "eeeee", 6},
        {"huge x that would wrap", {{~0ull, 0, 0}}, "", "", 0},
        {"second triple", {{0, 8, 0}, {0, 3, 0}}, "", std::string(11, 'e'), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPatch p;
        p.old = std::string(11, 'o');
        p.patch = makePatch(c.triples, c.diff, c.extra, 10);
        EXPECT_FALSE(p.apply());
        EXPECT_LE(p.out.size(), c.writtenAtMost);
        EXPECT_TRUE(loggedContaining("control triple runs past the new size")) << allMessages();
    }
}

TEST_F(PatchFileTest, Bzip2BombDoesNotGrowTheOutput) {
    std::string extra = bzip2(std::string(64 << 20, '\0'));
    ASSERT_LT(extra.size(), 64u << 10); // a bomb: it expands a thousandfold
    MemoryPatch p;
    p.patch = patchFromBlocks(bzip2(encodeTriples({{0, 64 << 20, 0}})), bzip2(""), extra, 4096);
    EXPECT_FALSE(p.apply());
    EXPECT_EQ(p.writes, 0);
    EXPECT_TRUE(p.out.empty());
}

TEST_F(PatchFileTest, ZeroTriplesEndWithTheControlBlock) {
    MemoryPatch p;
    p.patch = makePatch(std::vector<Triple>(100000), "", "", 1);
    EXPECT_FALSE(p.apply());
    EXPECT_EQ(p.writes, 0);
    EXPECT_TRUE(logged("patchFile", "failed to read control block\n")) << allMessages();
}

class PatchFilePathTest : public DeltaLogTest {
protected:
    testsupport::TempDir dir{"delta_patch"};

    // patch_file into a fresh output file; its bytes, or "<failed>".
    std::string patchPaths(const std::string& old, const std::string& patch) {
        std::string outPath = dir.file("out");
        int fd = open(outPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int result = patch_file(old.c_str(), patch.c_str(), fd);
        close(fd);
        return result == 0 ? readFile(outPath) : "<failed>";
    }

    std::string bspatch(const std::string& old, const std::string& patch) {
        std::string outPath = dir.file("bspatch.out");
        if (runTool({"bspatch", old, outPath, patch}) != 0)
            return "<bspatch failed>";
        return readFile(outPath);
    }
};

TEST_F(PatchFilePathTest, MissingFilesAndBadPatchesFail) {
    writeFile(dir.file("old"), "abcd");
    writeFile(dir.file("bad"), "BSDIFF40");
    writeFile(dir.file("good"), makePatch({{4, 0, 0}}, std::string(4, '\0'), "", 4));
    EXPECT_EQ(patchPaths(dir.file("missing"), dir.file("good")), "<failed>");
    EXPECT_TRUE(
        logged("patch_file", "open(" + dir.file("missing") + "): No such file or directory\n"))
        << allMessages();
    EXPECT_EQ(patchPaths(dir.file("old"), dir.file("missing")), "<failed>");
    EXPECT_EQ(patchPaths(dir.file("old"), dir.file("bad")), "<failed>");
    EXPECT_TRUE(logged("patch_file", "patch failed\n"));
    EXPECT_EQ(patchPaths(dir.file("old"), dir.file("good")), "abcd");
}

// Debian's bsdiff makes the patches; our output and bspatch's are the new file.
TEST_F(PatchFilePathTest, BsdiffPatchesGiveWhatBspatchGives) {
    struct Case {
        const char* name;
        std::string old;
        std::string target;
    } cases[] = {
        {"random 1 MB pair", randomBytes(1 << 20, 3), randomBytes(1 << 20, 4)},
        {"near-equal 1 MB pair", randomBytes(1 << 20, 5), ""},
    };
    cases[1].target = cases[1].old;
    for (size_t i = 0; i < cases[1].target.size(); i += 997)
        cases[1].target[i] = char(cases[1].target[i] + 1);
    cases[1].target.insert(300000, "inserted bytes");
    cases[1].target.erase(700000, 5000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file("old"), c.old);
        writeFile(dir.file("new"), c.target);
        ASSERT_EQ(runTool({"bsdiff", dir.file("old"), dir.file("new"), dir.file("patch")}), 0);
        std::string ours = patchPaths(dir.file("old"), dir.file("patch"));
        EXPECT_TRUE(ours == c.target) << allMessages();
        EXPECT_TRUE(ours == bspatch(dir.file("old"), dir.file("patch")));
    }
}

// A 100 MB near-equal pair in 100 triples, each replacing and inserting bytes; bspatch is the
// oracle. (bsdiff itself needs minutes for a pair this size.)
TEST_F(PatchFilePathTest, HundredMegabytePairMatchesBspatch) {
    constexpr size_t kSegment = 1 << 20;
    constexpr size_t kSegments = 100;
    std::string old = randomBytes(kSegment * kSegments, 6);
    std::string diff;
    std::string extra = randomBytes(kSegments * 100, 7);
    std::vector<Triple> triples;
    for (size_t s = 0; s < kSegments; ++s) {
        std::string part(kSegment - 100, '\0');
        for (size_t i = s; i < part.size(); i += 4093)
            part[i] = char(s + 1);
        diff += part;
        triples.push_back({kSegment - 100, 100, 100});
    }
    writeFile(dir.file("old"), old);
    old.clear();
    writeFile(dir.file("patch"), makePatch(triples, diff, extra, kSegment * kSegments));
    std::string ours = patchPaths(dir.file("old"), dir.file("patch"));
    ASSERT_EQ(ours.size(), kSegment * kSegments) << allMessages();
    EXPECT_TRUE(ours == bspatch(dir.file("old"), dir.file("patch")));
}

} // namespace
