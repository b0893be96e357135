/*
 * Runs FQExtractor against archives made in memory and compares what lands on disk with what the
 * archive described. Most tests share one path: build the bytes, create an extractor on the
 * fixture's dest folder, feed the bytes in chosen sizes through helpers that wait for each answer,
 * then compare tree(dest) with an expected map. A sibling folder holding a known file shows
 * whether anything escaped. The last test extracts the same archive with libarchive's own disk
 * writer and uses that result as the reference.
 */
#include "ArchiveBuilder.h"
#include "platform/digest/Digest.h"
#include "platform/extractor/FQExtractor.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

using namespace platform;
using namespace platform::extractor;
namespace fs = std::filesystem;
using Format = ArchiveBuilder::Format;

namespace {

struct SupplyResult {
    std::optional<Error> error;
    bool complete = false;
};

// The answers of one whole stream: one per supply, in the order supplied, and the one given to the
// finish call.
struct RunResult {
    std::vector<SupplyResult> supplies;
    std::optional<Error> finish;

    // Returns the earliest error among the supplies. The finish error is left out, so a test that
    // accepts a failure at either point has to look at both.
    std::optional<Error> firstError() const {
        for (const auto& s : supplies)
            if (s.error)
                return s.error;
        return std::nullopt;
    }
};

// Keeps each reported fraction in order of arrival. The mutex lets the extractor report from
// another thread, and a test that reads values takes the same lock.
class ProgressRecorder : public FQExtractorDelegate {
public:
    void setExtractionProgress(double fraction) override {
        std::lock_guard lock(mutex_);
        values.push_back(fraction);
    }
    std::mutex mutex_;
    std::vector<double> values;
};

// Turns the asynchronous call into a blocking one. Waiting on the future keeps the promise,
// captured by reference, alive until the callback has run. The callback has to come exactly once:
// with none this waits for ever, and a second set_value would throw.
SupplyResult supply(FQExtractor& x, Data bytes) {
    std::promise<SupplyResult> done;
    x.supplyBytes(std::move(bytes), [&](std::optional<Error> e, bool complete) {
        done.set_value({std::move(e), complete});
    });
    return done.get_future().get();
}

std::optional<Error> finish(FQExtractor& x) {
    std::promise<std::optional<Error>> done;
    x.finishStreamWithCompletionBlock(
        [&](std::optional<Error> e) { done.set_value(std::move(e)); });
    return done.get_future().get();
}

// Supplies the bytes in pieces of the sizes `next` gives, each after the previous completed,
// as the transfer receiver does; then finishes.
RunResult feed(FQExtractor& x, const Data& bytes, const std::function<size_t()>& next) {
    // Feeding goes on after an error, so tests can check that later supplies and the finish call
    // carry the error too. The next function must give at least 1, or the loop would never
    // advance. The last piece is cut to what remains: 10 bytes in steps of 4 go in as 4, 4 and 2.
    RunResult run;
    for (size_t at = 0; at < bytes.size();) {
        size_t n = std::min(next(), bytes.size() - at);
        run.supplies.push_back(
            supply(x, Data(bytes.begin() + long(at), bytes.begin() + long(at + n))));
        at += n;
    }
    run.finish = finish(x);
    return run;
}

RunResult feedWhole(FQExtractor& x, const Data& bytes) {
    return feed(x, bytes, [&] { return bytes.size(); });
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Long contents by size and hash, so a failure prints something readable.
std::string summary(const std::string& content) {
    // Up to 64 bytes are shown as they are; the 70000-byte binary becomes "70000 bytes #" and its
    // hash. std::hash need only be stable within one run of the program, which is enough because
    // both sides of a comparison are computed in the same run.
    if (content.size() <= 64)
        return content;
    return std::to_string(content.size()) + " bytes #" +
           std::to_string(std::hash<std::string>()(content));
}

// Every entry beneath root: "d", "l:<target>" or "f:<content>" (with " +x" when executable).
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    // The iterator does not descend into symlinked folders by default, so a link to a folder
    // yields one entry and nothing from behind it. The map sorts the paths, which makes the order
    // of the directory listing irrelevant.
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = e.path().lexically_relative(root).string();
        // symlink_status describes the link itself. With status() a link would be reported as
        // whatever it points to, and a link left in place of a file would go unnoticed.
        auto st = e.symlink_status();
        if (fs::is_symlink(st))
            out[rel] = "l:" + fs::read_symlink(e.path()).string();
        else if (fs::is_directory(st))
            out[rel] = "d";
        else if (fs::is_regular_file(st))
            out[rel] = "f:" + summary(readFile(e.path())) +
                       ((st.permissions() & fs::perms::owner_exec) != fs::perms::none ? " +x" : "");
        else
            out[rel] = "?";
    }
    return out;
}

// The same length and seed give the same letters every time, since the standard fixes the mt19937
// sequence. Expected contents can therefore be generated again instead of being stored.
std::string pseudoRandom(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = char('a' + gen() % 26);
    return s;
}

std::shared_ptr<FQExtractor> make(const std::string& dest, const Dictionary* options = nullptr) {
    uint64_t offset = 0;
    auto x = FQExtractor::initWithPath(dest, options, &offset);
    // EXPECT is used because gtest's ASSERT macros only compile in functions that return void.
    EXPECT_TRUE(x);
    return x;
}

// Gives each test a new temporary folder with two siblings in it: dest, where archives are
// extracted, and outside, which stands for the rest of the disk. "../outside" is thus a working
// way out of dest for the hostile paths.
class ExtractorTest : public ::testing::Test {
protected:
    void SetUp() override {
        dest = tmp.file("dest");
        outside = tmp.file("outside");
        fs::create_directories(dest);
        fs::create_directories(outside);
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement.
        std::ofstream(outside + "/secret") << "secret";
    }
    // Three ways of escaping are checked: a file added or changed in outside, a hard link made to
    // the secret, and a new name beside dest. A test that puts further items of its own in the
    // temporary folder can't use this, because the last check wants exactly the two siblings.
    void expectNothingOutside() {
        EXPECT_EQ(tree(outside), (std::map<std::string, std::string>{{"secret", "f:secret"}}));
        struct stat st;
        ASSERT_EQ(stat((outside + "/secret").c_str(), &st), 0);
        // A hard link to the secret made anywhere, even inside dest, would raise its link count to
        // 2 while leaving its content as it was.
        EXPECT_EQ(st.st_nlink, 1u);
        std::set<std::string> top;
        for (const auto& e : fs::directory_iterator(tmp.path()))
            top.insert(e.path().filename().string());
        EXPECT_EQ(top, (std::set<std::string>{"dest", "outside"}));
    }

    testsupport::TempDir tmp{"extractor"};
    std::string dest, outside;
};

// At 70000 bytes it is longer than the largest fixed chunk of 65536, so this file's content is
// split over at least two supplies in each of the chunked runs.
const std::string kBinary = pseudoRandom(70000, 1);

// A small bundle with the ordinary kinds of entry: folders, a short file, a long executable, an
// empty file and a symlink to a folder. The hard link goes into the tar alone. appTree() has to be
// kept in step with this list.
Data appArchive(Format format) {
    ArchiveBuilder b(format);
    b.add(ArchiveBuilder::dir("App.app"))
        .add(ArchiveBuilder::dir("App.app/Frameworks"))
        .add(ArchiveBuilder::file("App.app/Info.plist", "<plist/>"))
        .add(ArchiveBuilder::file("App.app/App", kBinary, 0755))
        .add(ArchiveBuilder::file("App.app/Frameworks/empty", ""))
        .add(ArchiveBuilder::symlink("App.app/Current", "Frameworks"));
    if (format == Format::Tar)
        b.add(ArchiveBuilder::hardlink("App.app/App2", "App.app/App"));
    return b.build();
}

std::map<std::string, std::string> appTree(Format format) {
    std::map<std::string, std::string> t{
        {"App.app", "d"},
        {"App.app/Frameworks", "d"},
        {"App.app/Info.plist", "f:<plist/>"},
        {"App.app/App", "f:" + summary(kBinary) + " +x"},
        {"App.app/Frameworks/empty", "f:"},
        {"App.app/Current", "l:Frameworks"},
    };
    // tree() can't tell a hard link from a separate file, so App2 is expected as a regular file
    // with App's content and executable bit.
    if (format == Format::Tar)
        t["App.app/App2"] = "f:" + summary(kBinary) + " +x";
    return t;
}

} // namespace

TEST_F(ExtractorTest, AnyChunkingGivesTheSameTreeCompleteOnTheLastChunk) {
    std::mt19937 gen(7);
    struct Chunking {
        const char* name;
        std::function<size_t()> next;
    };
    // The fixed seed makes the random sizes, from 1 to 20000, the same in each run of the test.
    // Its generator is captured by reference and carries on from the tar to the zip, so the two
    // formats are cut at different places.
    const Chunking chunkings[] = {
        {"1", [] { return size_t(1); }},
        {"7", [] { return size_t(7); }},
        {"65536", [] { return size_t(65536); }},
        {"random", [&] { return size_t(1 + gen() % 20000); }},
    };
    for (Format format : {Format::Tar, Format::Zip}) {
        Data archive = appArchive(format);
        for (const auto& c : chunkings) {
            SCOPED_TRACE(std::string(format == Format::Tar ? "tar " : "zip ") + c.name);
            // SetUp runs once per test, not once per round, so dest is emptied here. Files left by
            // the previous round would otherwise hide ones that this round failed to write.
            fs::remove_all(dest);
            fs::create_directories(dest);
            auto x = make(dest);
            RunResult run = feed(*x, archive, c.next);
            // gtest evaluates the streamed message only when the check fails, so the optional is
            // dereferenced only when it holds an error.
            ASSERT_FALSE(run.firstError()) << run.firstError()->description();
            // No supply but the last may report complete, even when only the final byte of the
            // archive is still to come. Writing i + 1 on the left avoids the wrap-around that
            // size() - 1 would give for an empty list.
            for (size_t i = 0; i + 1 < run.supplies.size(); ++i)
                ASSERT_FALSE(run.supplies[i].complete)
                    << "supply " << i << " of " << run.supplies.size();
            EXPECT_TRUE(run.supplies.back().complete);
            EXPECT_FALSE(run.finish) << run.finish->description();
            EXPECT_EQ(tree(dest), appTree(format));
        }
    }
}

TEST_F(ExtractorTest, HostileEntriesAreRefusedAndNothingLandsOutside) {
    struct Case {
        const char* name;
        Format format;
        std::vector<ArchiveBuilder::Entry> entries;
        FQExtractorError code;
        // 0 means that the option is not passed at all, since a cap of zero is itself refused at
        // init.
        uint64_t cap = 0;
    };
    // Makes entries of types for which ArchiveBuilder has no factory. They carry no content, so
    // build() writes only a header for them.
    auto withType = [](std::string path, mode_t type, dev_t rdev = 0) {
        ArchiveBuilder::Entry e;
        e.path = std::move(path);
        e.type = type;
        e.rdev = rdev;
        return e;
    };
    // The contents are 5000 bytes against a cap of 1000 in the two cases that use it. The 4 bytes
    // of ok.txt in front of it stay well within that cap.
    const std::string big(5000, 'b');
    std::string deepName;
    // Thirty components of 200 letters and a slash, then "file", make 30 * 201 + 4 = 6034
    // characters. Each component is within Linux's 255-byte limit for a name, but the whole path
    // is over the 4096 of PATH_MAX.
    for (int i = 0; i < 30; ++i)
        deepName += std::string(200, char('a' + i % 26)) + "/";
    deepName += "file";
    const Case cases[] = {
        {"dot-dot",
         Format::Tar,
         {ArchiveBuilder::file("../outside/dotdot", "x")},
         FQExtractorError::EntryRefused},
        {"dot-dot inside",
         Format::Tar,
         {ArchiveBuilder::file("a/../../outside/dotdot", "x")},
         FQExtractorError::EntryRefused},
        {"dot-dot in zip",
         Format::Zip,
         {ArchiveBuilder::file("../outside/dotdot", "x")},
         FQExtractorError::EntryRefused},
        {"absolute",
         Format::Tar,
         {ArchiveBuilder::file(outside + "/absolute", "x")},
         FQExtractorError::EntryRefused},
        {"through a symlink",
         Format::Tar,
         {ArchiveBuilder::symlink("link", outside), ArchiveBuilder::file("link/evil", "x")},
         FQExtractorError::EntryRefused},
        {"through a relative symlink",
         Format::Tar,
         {ArchiveBuilder::symlink("link", "../outside"), ArchiveBuilder::file("link/evil", "x")},
         FQExtractorError::EntryRefused},
        {"hard link leaving the tree",
         Format::Tar,
         {ArchiveBuilder::hardlink("hl", "../outside/secret")},
         FQExtractorError::EntryRefused},
        {"hard link by absolute path",
         Format::Tar,
         {ArchiveBuilder::hardlink("hl", outside + "/secret")},
         FQExtractorError::EntryRefused},
        {"hard link through a symlink",
         Format::Tar,
         {ArchiveBuilder::symlink("link", outside), ArchiveBuilder::hardlink("hl", "link/secret")},
         FQExtractorError::EntryRefused},
        {"character device",
         Format::Tar,
         {withType("null", AE_IFCHR, makedev(1, 3))},
         FQExtractorError::EntryRefused},
        {"block device",
         Format::Tar,
         {withType("disk", AE_IFBLK, makedev(7, 0))},
         FQExtractorError::EntryRefused},
        {"FIFO", Format::Tar, {withType("fifo", AE_IFIFO)}, FQExtractorError::EntryRefused},
        {"too long a name",
         Format::Tar,
         {ArchiveBuilder::file(deepName, "x")},
         FQExtractorError::EntryRefused},
        {"over the cap",
         Format::Tar,
         {ArchiveBuilder::file("big", big)},
         FQExtractorError::OverByteLimit,
         1000},
        {"over the cap in zip",
         Format::Zip,
         {ArchiveBuilder::file("big", big)},
         FQExtractorError::OverByteLimit,
         1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dest);
        fs::create_directories(dest);
        ArchiveBuilder b(c.format);
        // A harmless entry goes in front of the hostile ones, so the check at the end of the round
        // can show that what came before the refusal was still written in full.
        b.add(ArchiveBuilder::file("ok.txt", "fine"));
        for (const auto& e : c.entries)
            b.add(e);
        Dictionary options;
        if (c.cap)
            options[FQExtractorOptionsMaxExtractedBytes] = c.cap;
        auto x = make(dest, &options);
        Data archive = b.build();
        // The whole archive goes in at once, so the refusal has to be in the answer to this very
        // supply and not only in a later one.
        SupplyResult first = supply(*x, archive);
        ASSERT_TRUE(first.error);
        EXPECT_EQ(first.error->domain(), kFQExtractorErrorDomain);
        EXPECT_EQ(first.error->code(), int64_t(c.code)) << first.error->description();
        EXPECT_FALSE(first.complete);
        // Once failed, every later call still completes, with the same error.
        SupplyResult later = supply(*x, Data(10, 0));
        ASSERT_TRUE(later.error);
        EXPECT_EQ(later.error->code(), int64_t(c.code));
        auto finished = finish(*x);
        ASSERT_TRUE(finished);
        EXPECT_EQ(finished->code(), int64_t(c.code));
        expectNothingOutside();
        // The map's operator[] gives an empty string for a missing path, so a file that never
        // landed fails this comparison like one with the wrong content.
        EXPECT_EQ(tree(dest)["ok.txt"], "f:fine");
    }
}

// Several files are written at once: a refusal found on the way still stops every entry after
// it, whatever the chunking, and every answer from then on carries it.
TEST_F(ExtractorTest, AnEntryRefusedOnTheWayStopsTheEntriesAfterIt) {
    // add() returns a reference to the temporary builder, which lives until the end of the full
    // expression; build() returns its bytes by value, so nothing refers to the builder afterwards.
    Data archive = ArchiveBuilder(Format::Tar)
                       .add(ArchiveBuilder::file("ok.txt", "fine"))
                       .add(ArchiveBuilder::symlink("link", outside))
                       .add(ArchiveBuilder::file("link/evil", "x"))
                       .add(ArchiveBuilder::file("after.txt", pseudoRandom(3000, 2)))
                       .build();
    // With the whole archive in one supply, after.txt has already been handed over when the
    // refusal is found. With 512 or 7 bytes at a time it arrives in supplies after the refused
    // entry.
    for (size_t chunk : {archive.size(), size_t(512), size_t(7)}) {
        SCOPED_TRACE(chunk);
        fs::remove_all(dest);
        fs::create_directories(dest);
        auto x = make(dest);
        RunResult run = feed(*x, archive, [&] { return chunk; });
        auto first = std::find_if(run.supplies.begin(), run.supplies.end(),
                                  [](const SupplyResult& s) { return s.error.has_value(); });
        ASSERT_NE(first, run.supplies.end());
        // From the first error on, no supply may succeed again or answer with a different code.
        // When the archive goes in whole, the loop sees just that one supply.
        for (auto it = first; it != run.supplies.end(); ++it) {
            ASSERT_TRUE(it->error);
            EXPECT_EQ(it->error->code(), int64_t(FQExtractorError::EntryRefused))
                << it->error->description();
        }
        ASSERT_TRUE(run.finish);
        EXPECT_EQ(run.finish->code(), int64_t(FQExtractorError::EntryRefused));
        expectNothingOutside();
        auto landed = tree(dest);
        EXPECT_EQ(landed["ok.txt"], "f:fine");
        // count() is used because operator[] would insert the missing path.
        EXPECT_FALSE(landed.count("after.txt"));
    }
}

// More entries and bytes in one supply than are ever held for writing at once.
TEST_F(ExtractorTest, ManyEntriesAndABigOneInOneSupplyAllLand) {
    ArchiveBuilder b(Format::Tar);
    std::map<std::string, std::string> expected;
    for (int i = 0; i < 3000; ++i) {
        // The number picks the folder by its last digit, so file 27 becomes "d7/f27" and each of
        // the ten folders gets 300 files. No folder has an entry of its own, yet all ten are
        // expected, so the extractor has to create missing parents.
        std::string name = "d" + std::to_string(i % 10) + "/f" + std::to_string(i);
        b.add(ArchiveBuilder::file(name, std::to_string(i)));
        expected[name] = "f:" + std::to_string(i);
    }
    // 9u << 20 is 9437184 bytes, or 9 MiB of content in a single entry.
    const std::string big = pseudoRandom(9u << 20, 3);
    b.add(ArchiveBuilder::file("big", big));
    expected["big"] = "f:" + summary(big);
    for (int d = 0; d < 10; ++d)
        expected["d" + std::to_string(d)] = "d";
    Data archive = b.build();
    for (size_t chunk : {archive.size(), size_t(65536)}) {
        SCOPED_TRACE(chunk);
        fs::remove_all(dest);
        fs::create_directories(dest);
        auto x = make(dest);
        RunResult run = feed(*x, archive, [&] { return chunk; });
        ASSERT_FALSE(run.firstError()) << run.firstError()->description();
        EXPECT_TRUE(run.supplies.back().complete);
        EXPECT_FALSE(run.finish);
        EXPECT_EQ(tree(dest), expected);
    }
}

// Files written side by side each get their entry's permissions less the process's umask, never
// another file's.
TEST_F(ExtractorTest, EveryFileGetsItsOwnModeLessTheUmask) {
    // The umask belongs to the whole process, so the old value is kept and put back. Under 022 the
    // four modes should come out as 0644, 0755, 0600 and 0755.
    const mode_t umaskNow = ::umask(022);
    const mode_t perms[] = {0666, 0777, 0600, 0755};
    ArchiveBuilder b(Format::Tar);
    for (int i = 0; i < 400; ++i)
        b.add(ArchiveBuilder::file("d/f" + std::to_string(i), pseudoRandom(3000, unsigned(i)),
                                   perms[i % 4]));
    auto x = make(dest);
    RunResult run = feed(*x, b.build(), [] { return size_t(65536); });
    ::umask(umaskNow);
    // The old umask is already back by now, so a failed assertion that ends the test here does not
    // pass 022 on to the tests after it.
    ASSERT_FALSE(run.firstError()) << run.firstError()->description();
    for (int i = 0; i < 400; ++i) {
        struct stat st;
        ASSERT_EQ(stat((dest + "/d/f" + std::to_string(i)).c_str(), &st), 0);
        // All twelve mode bits are compared, so a set-id or sticky bit that crept in would show as
        // well.
        EXPECT_EQ(st.st_mode & 07777, perms[i % 4] & ~mode_t(022)) << i;
    }
}

// The archive first makes a link to the secret and then a file under the same name. Opening that
// name for writing would follow the link and overwrite the secret, so the link must be replaced by
// a new regular file. Neither entry may be refused.
TEST_F(ExtractorTest, AFileReplacingASymlinkNeverWritesThroughIt) {
    auto x = make(dest);
    RunResult run = feedWhole(*x, ArchiveBuilder(Format::Tar)
                                      .add(ArchiveBuilder::symlink("link", outside + "/secret"))
                                      .add(ArchiveBuilder::file("link", "evil", 0755))
                                      .build());
    EXPECT_FALSE(run.firstError());
    expectNothingOutside();
    EXPECT_EQ(tree(dest)["link"], "f:evil +x");
}

// An entry carrying what is never restored goes in without it; the archive still extracts.
TEST_F(ExtractorTest, SetIdBitsAndExtendedAttributesAreDroppedNotRefused) {
    // The parent folder has no entry of its own in these archives, so it too has to be made on the
    // way.
    auto withXattr = [](std::string name) {
        auto e = ArchiveBuilder::file("Bundle.app/Info.plist", "x");
        e.xattrName = std::move(name);
        e.xattrValue = "1";
        return e;
    };
    auto setGidDir = ArchiveBuilder::dir("Bundle.app/");
    setGidDir.perm = 02755;
    struct Case {
        const char* name;
        ArchiveBuilder::Entry entry;
        const char* path;
    } cases[] = {
        {"set-uid file", ArchiveBuilder::file("suid", "x", 04755), "suid"},
        {"set-gid file", ArchiveBuilder::file("sgid", "x", 02755), "sgid"},
        {"set-gid folder", setGidDir, "Bundle.app"},
        {"placeholder xattr", withXattr("user.com.velbin.stowd.placeholder"),
         "Bundle.app/Info.plist"},
        {"placeholder xattr, bare name", withXattr("com.velbin.stowd.placeholder"),
         "Bundle.app/Info.plist"},
        {"another xattr", withXattr("user.other"), "Bundle.app/Info.plist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dest);
        fs::create_directories(dest);
        auto x = make(dest);
        RunResult run = feedWhole(*x, ArchiveBuilder(Format::Tar).add(c.entry).build());
        ASSERT_FALSE(run.firstError()) << run.firstError()->description();
        EXPECT_FALSE(run.finish);
        const std::string path = dest + "/" + c.path;
        struct stat st;
        // lstat looks at the extracted item itself and would not follow a link put in its place.
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & (S_ISUID | S_ISGID), 0u);
        // listxattr returns the total length of the attribute names: 0 when there are none, and -1
        // when the call fails, for instance on a file system without extended attributes. Either
        // passes; one attribute would make it positive.
        EXPECT_LE(listxattr(path.c_str(), nullptr, 0), 0);
    }
}

TEST_F(ExtractorTest, FinishingATruncatedStreamFails) {
    for (Format format : {Format::Tar, Format::Zip}) {
        Data archive = appArchive(format);
        // A tar ends in two zero blocks of 512 bytes, and ArchiveBuilder adds no padding after
        // them. Cutting 1 or 30 bytes damages only the second block, and 600 leaves no whole zero
        // block. The last cut keeps just the first 3 bytes of the archive.
        for (size_t cut : {size_t(1), size_t(30), size_t(600), archive.size() - 3}) {
            SCOPED_TRACE(std::to_string(cut) + (format == Format::Tar ? " tar" : " zip"));
            fs::remove_all(dest);
            fs::create_directories(dest);
            auto x = make(dest);
            Data part(archive.begin(), archive.end() - long(cut));
            RunResult run = feed(*x, part, [] { return size_t(4096); });
            for (const auto& s : run.supplies)
                EXPECT_FALSE(s.complete);
            ASSERT_TRUE(run.finish);
            EXPECT_EQ(run.finish->code(), int64_t(FQExtractorError::Truncated))
                << run.finish->description();
        }
    }
    // A stream that is finished before any byte was supplied counts as truncated too, not as an
    // empty archive.
    auto x = make(dest);
    auto empty = finish(*x);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->code(), int64_t(FQExtractorError::Truncated));
}

namespace {

// Hashes the archive in pieces of chunkSize and joins the digests into one Data, which becomes the
// only element of the hashes array. The last piece may be shorter: 2500 bytes in chunks of 1024
// give digests over 1024, 1024 and 452 bytes.
Dictionary hashOptions(const Data& archive, uint64_t chunkSize, FQExtractorHashType type,
                       DigestAlgorithm algorithm) {
    Data all;
    for (size_t at = 0; at < archive.size(); at += chunkSize) {
        size_t n = std::min<size_t>(chunkSize, archive.size() - at);
        auto d = Digest::compute(algorithm, std::span(archive.data() + at, n));
        all.insert(all.end(), d->begin(), d->end());
    }
    return {{FQExtractorOptionsHashType, int64_t(type)},
            {FQExtractorOptionsHashesArray, Array{Value(all)}},
            {FQExtractorOptionsHashedChunkSize, chunkSize}};
}

} // namespace

TEST_F(ExtractorTest, MatchingHashesExtractAndProgressNeverFalls) {
    Data archive = appArchive(Format::Tar);
    auto recorder = std::make_shared<ProgressRecorder>();
    Dictionary options =
        hashOptions(archive, 8192, FQExtractorHashTypeSHA256, DigestAlgorithm::SHA256);
    auto x = make(dest, &options);
    // The delegate is set before the first supply, so no progress is reported before the recorder
    // is listening.
    x->setDelegate(recorder);
    // 3000 does not divide 8192, so hashed chunks end in the middle of supplies: the first one
    // ends 2192 bytes into the third supply. The extractor has to carry a partly hashed chunk from
    // one supply to the next.
    RunResult run = feed(*x, archive, [] { return size_t(3000); });
    ASSERT_FALSE(run.firstError()) << run.firstError()->description();
    EXPECT_FALSE(run.finish);
    EXPECT_EQ(tree(dest), appTree(Format::Tar));
    std::lock_guard lock(recorder->mutex_);
    ASSERT_GT(recorder->values.size(), 5u);
    // Each value must be greater than the one before, so repeating the same fraction fails as well
    // as falling back.
    for (size_t i = 1; i < recorder->values.size(); ++i)
        EXPECT_GT(recorder->values[i], recorder->values[i - 1]);
    EXPECT_EQ(recorder->values.back(), 1.0);
}

TEST_F(ExtractorTest, BadHashInChunkThreeFailsThatSupply) {
    Data archive = appArchive(Format::Tar);
    Dictionary options = hashOptions(archive, 1024, FQExtractorHashTypeMD5, DigestAlgorithm::MD5);
    Data hashes = options[FQExtractorOptionsHashesArray].asArray()[0].asData();
    // An MD5 digest is 16 bytes, so offset 32 is the first byte of the third digest. Flipping one
    // bit there leaves the first two chunks valid.
    hashes[2 * 16] ^= 1;
    options[FQExtractorOptionsHashesArray] = Array{Value(hashes)};
    auto x = make(dest, &options);
    RunResult run = feed(*x, archive, [] { return size_t(512); });
    // Two supplies of 512 bytes fill one chunk of 1024. The third chunk covers bytes 2048 to 3071
    // and is filled by supply 5, the first that can show the mismatch; supplies 0 to 4 must pass.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_FALSE(run.supplies[i].error) << i;
    ASSERT_TRUE(run.supplies[5].error);
    EXPECT_EQ(run.supplies[5].error->code(), int64_t(FQExtractorError::HashMismatch));
    ASSERT_TRUE(run.finish);
    EXPECT_EQ(run.finish->code(), int64_t(FQExtractorError::HashMismatch));
}

TEST_F(ExtractorTest, HashesThatDoNotCoverTheStreamFail) {
    Data archive = appArchive(Format::Tar);
    Dictionary options = hashOptions(archive, 1024, FQExtractorHashTypeSHA1, DigestAlgorithm::SHA1);
    Data hashes = options[FQExtractorOptionsHashesArray].asArray()[0].asData();
    struct Case {
        const char* name;
        Data hashes;
    };
    // One SHA-1 digest is 20 bytes, so the list is made exactly one digest shorter or longer. The
    // extra one is a copy of the first, which keeps the total a multiple of 20 and leaves the
    // count as the only thing wrong.
    Data fewer(hashes.begin(), hashes.end() - 20);
    Data more = hashes;
    more.insert(more.end(), hashes.begin(), hashes.begin() + 20);
    for (const auto& c : {Case{"one hash short", fewer}, Case{"one hash extra", more}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dest);
        fs::create_directories(dest);
        options[FQExtractorOptionsHashesArray] = Array{Value(c.hashes)};
        auto x = make(dest, &options);
        RunResult run = feed(*x, archive, [] { return size_t(4096); });
        // The mismatch may come out during a supply or only at the finish, and either is accepted.
        std::optional<Error> error = run.firstError() ? run.firstError() : run.finish;
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), int64_t(FQExtractorError::HashMismatch));
    }
}

TEST_F(ExtractorTest, UnusableOptionsFailAtInit) {
    // 32 bytes is the length of a SHA-256 digest, so in the case without a chunk size the missing
    // option is the only trouble. For SHA-1 it is the wrong length, as 32 is not a multiple of 20.
    // No data is supplied, so the content of the hash plays no part.
    Data oneHash(32, 0);
    struct Case {
        const char* name;
        Dictionary options;
    };
    const Case cases[] = {
        {"MD2", {{FQExtractorOptionsHashType, int64_t(FQExtractorHashTypeMD2)}}},
        {"MD4", {{FQExtractorOptionsHashType, int64_t(FQExtractorHashTypeMD4)}}},
        {"unknown hash type", {{FQExtractorOptionsHashType, 9}}},
        {"hashes without a type",
         {{FQExtractorOptionsHashesArray, Array{Value(oneHash)}},
          {FQExtractorOptionsHashedChunkSize, 10}}},
        {"hashes without a chunk size",
         {{FQExtractorOptionsHashType, int64_t(FQExtractorHashTypeSHA256)},
          {FQExtractorOptionsHashesArray, Array{Value(oneHash)}}}},
        {"hashes of the wrong length",
         {{FQExtractorOptionsHashType, int64_t(FQExtractorHashTypeSHA1)},
          {FQExtractorOptionsHashesArray, Array{Value(oneHash)}},
          {FQExtractorOptionsHashedChunkSize, 10}}},
        {"zero cap", {{FQExtractorOptionsMaxExtractedBytes, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t offset = 0;
        EXPECT_FALSE(FQExtractor::initWithPath(dest, &c.options, &offset));
    }
    uint64_t offset = 0;
    // The destination has to exist already: init fails on a missing folder and does not create it.
    EXPECT_FALSE(FQExtractor::initWithPath(tmp.file("missing"), nullptr, &offset));
}

TEST_F(ExtractorTest, ResumptionOffsetIsAlwaysTheStart) {
    // A value other than 0 goes in, so the check shows that init really writes the offset and does
    // not just leave it alone.
    uint64_t offset = 1234;
    auto x = FQExtractor::initWithPath(dest, nullptr, &offset);
    ASSERT_TRUE(x);
    EXPECT_EQ(offset, 0u);
}

TEST_F(ExtractorTest, DestinationReachedThroughASymlinkExtracts) {
    // Only the path given for the destination is a link here. It may be followed, unlike a link
    // met inside the tree, through which no entry may be written.
    fs::create_directory_symlink(dest, tmp.file("via"));
    auto x = make(tmp.file("via"));
    RunResult run = feedWhole(*x, appArchive(Format::Tar));
    ASSERT_FALSE(run.firstError()) << run.firstError()->description();
    EXPECT_EQ(tree(dest), appTree(Format::Tar));
}

// The writer's paths are relative to the destination on a thread of its own: the process's
// working directory neither receives the files nor moves.
TEST_F(ExtractorTest, TheProcessWorkingDirectoryNeitherReceivesNorMoves) {
    const fs::path before = fs::current_path();
    // A path wrongly resolved against the working directory would now land in outside, where
    // expectNothingOutside() finds it.
    fs::current_path(outside);
    for (Format format : {Format::Tar, Format::Zip}) {
        SCOPED_TRACE(format == Format::Tar ? "tar" : "zip");
        fs::remove_all(dest);
        fs::create_directories(dest);
        auto x = make(dest);
        RunResult run = feedWhole(*x, appArchive(format));
        // The checks in this loop are EXPECTs, so a failure does not end the test before the old
        // working directory is restored for the tests that follow.
        EXPECT_FALSE(run.firstError()) << run.firstError()->description();
        EXPECT_EQ(tree(dest), appTree(format));
        EXPECT_EQ(fs::current_path(), fs::path(outside));
    }
    fs::current_path(before);
    expectNothingOutside();
}

TEST_F(ExtractorTest, ReleasingMidStreamAnswersWhatIsPending) {
    Data archive = appArchive(Format::Tar);
    auto x = make(dest);
    EXPECT_FALSE(supply(*x, Data(archive.begin(), archive.begin() + 2000)).error);
    bool ran = false;
    // The archive is longer than 70000 bytes, so at 3000 the stream is still far from its end.
    // This call does not wait for its answer, which may therefore still be pending when the
    // extractor is released.
    x->supplyBytes(Data(archive.begin() + 2000, archive.begin() + 3000),
                   [&](std::optional<Error>, bool) { ran = true; });
    // Dropping the test's reference must not return before the callback has run. The callback
    // writes to a local through a reference, and the next line reads that local without any lock.
    x.reset();
    EXPECT_TRUE(ran);
}

namespace {

// A file as an archive may describe it: data runs (offset, length) in a file of `size`, the
// rest holes; times with or without nanoseconds, or no access time at all.
struct DescribedFile {
    std::string name;
    int64_t size;
    std::vector<std::pair<int64_t, int64_t>> runs;
    std::optional<timespec> atime;
    timespec mtime;
    mode_t perm;
};

// The cases cover times with and without nanoseconds, an empty file, and a hole at either end. In
// hole-first the data starts at 81920 and its 8080 bytes run up to the full 90000; in hole-at-end
// the size is reached only by extending the file past its 700 bytes of data.
const std::vector<DescribedFile> kDescribedFiles = {
    {"plain", 5000, {{0, 5000}}, std::nullopt, {1700000000, 0}, 0644},
    {"nanoseconds", 300, {{0, 300}}, timespec{1600000000, 123456789}, {1700000000, 987654321}, 0751},
    {"empty", 0, {}, std::nullopt, {1700000001, 0}, 0600},
    {"hole-at-end", 100000, {{0, 700}}, std::nullopt, {1700000002, 0}, 0644},
    {"hole-first", 90000, {{81920, 8080}}, std::nullopt, {1700000003, 0}, 0755},
    {"d/in-a-folder-still-missing", 10, {{0, 10}}, std::nullopt, {1700000004, 0}, 0644},
};

la_ssize_t appendTo(archive*, void* out, const void* bytes, size_t n) {
    auto* v = static_cast<Data*>(out);
    v->insert(v->end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + n);
    return la_ssize_t(n);
}

// Writes kDescribedFiles straight through libarchive, because ArchiveBuilder offers neither sparse
// runs, nor access times, nor a choice of modification time.
Data describedArchive(Format format) {
    Data out;
    archive* a = archive_write_new();
    format == Format::Zip ? archive_write_set_format_zip(a) : archive_write_set_format_pax(a);
    archive_write_set_bytes_in_last_block(a, 1);
    archive_write_open(a, &out, nullptr, appendTo, nullptr);
    for (const auto& f : kDescribedFiles) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, f.name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, f.perm);
        archive_entry_set_size(e, f.size);
        archive_entry_set_mtime(e, f.mtime.tv_sec, f.mtime.tv_nsec);
        if (f.atime)
            archive_entry_set_atime(e, f.atime->tv_sec, f.atime->tv_nsec);
        // The map of runs is given only for a tar, and only when a single run does not cover the
        // whole file. The empty file passes the test as well, but it has no runs to add.
        if (format == Format::Tar && !(f.runs.size() == 1 && f.runs[0].second == f.size))
            for (const auto& [offset, length] : f.runs)
                archive_entry_sparse_add_entry(e, offset, length);
        // The content is built at full size with zeros in the holes, so the same bytes also serve
        // the zip, where no holes are described.
        std::string content(size_t(f.size), '\0');
        for (const auto& [offset, length] : f.runs)
            content.replace(size_t(offset), size_t(length), pseudoRandom(size_t(length), 4));
        archive_write_header(a, e);
        archive_write_data(a, content.data(), content.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// The same archive through libarchive's own disk writer, with the extractor's options.
void extractWithDiskWriter(const Data& bytes, const std::string& root) {
    archive* in = archive_read_new();
    archive_read_support_format_tar(in);
    // The streamable reader takes the zip from front to back without going to the central
    // directory first, so the reference lacks what only that directory holds.
    archive_read_support_format_zip_streamable(in);
    ASSERT_EQ(archive_read_open_memory(in, bytes.data(), bytes.size()), ARCHIVE_OK);
    archive* out = archive_write_disk_new();
    // ARCHIVE_EXTRACT_PERM is left out, so the disk writer applies the process's umask to the
    // modes, which is what the extractor is compared against.
    archive_write_disk_set_options(out, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                            ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    archive_entry* e;
    while (archive_read_next_header(in, &e) == ARCHIVE_OK) {
        // The root is put in front of the name, so the disk writer needs no change of working
        // directory. The entry keeps its own copy of the string, as the temporary is gone after
        // this line.
        archive_entry_copy_pathname(e, (root + "/" + archive_entry_pathname(e)).c_str());
        ASSERT_EQ(archive_write_header(out, e), ARCHIVE_OK) << archive_error_string(out);
        const void* block;
        size_t size;
        la_int64_t offset;
        // Blocks arrive with their offsets and are written at them, so holes are skipped instead
        // of being filled with zeros.
        while (archive_read_data_block(in, &block, &size, &offset) == ARCHIVE_OK)
            ASSERT_GE(archive_write_data_block(out, block, size, offset), ARCHIVE_OK);
        // Finishing the entry brings the file to its full size, past the last block if it ends in
        // a hole, and sets its times. It has to follow the last data block, since a later write
        // would move the modification time.
        ASSERT_EQ(archive_write_finish_entry(out), ARCHIVE_OK);
    }
    archive_write_free(out);
    archive_read_free(in);
}

} // namespace

// Plain files are written without libarchive's disk writer; each must come out as it would
// have made it: a tar's mode less the umask, size past any hole, contents, times to the nanosecond,
// and the same stand-in for an access time the archive lacks.
TEST_F(ExtractorTest, FilesComeOutAsTheDiskWriterMakesThem) {
    // Set before either writer starts, because libarchive's disk writer reads the umask when it is
    // created. Under 027 a tar's 0644 should become 0640, 0751 and 0755 become 0750, and 0600
    // stays.
    const mode_t umaskNow = ::umask(027);
    for (Format format : {Format::Tar, Format::Zip}) {
        SCOPED_TRACE(format == Format::Tar ? "tar" : "zip");
        fs::remove_all(dest);
        fs::create_directories(dest);
        // Each format gets a reference folder of its own beside dest, so the tar's files can't
        // stand in for missing zip ones.
        const std::string reference = tmp.file(format == Format::Tar ? "ref-tar" : "ref-zip");
        fs::create_directories(reference);
        Data archive = describedArchive(format);
        extractWithDiskWriter(archive, reference);
        auto x = make(dest);
        RunResult run = feed(*x, archive, [] { return size_t(4096); });
        ASSERT_FALSE(run.firstError()) << run.firstError()->description();
        for (const auto& f : kDescribedFiles) {
            SCOPED_TRACE(f.name);
            struct stat ours, theirs;
            ASSERT_EQ(stat((dest + "/" + f.name).c_str(), &ours), 0);
            ASSERT_EQ(stat((reference + "/" + f.name).c_str(), &theirs), 0);
            // A zip's modes come from its central directory, applied after the disk writer's.
            if (format == Format::Tar) {
                EXPECT_EQ(ours.st_mode, theirs.st_mode);
            }
            EXPECT_EQ(ours.st_size, theirs.st_size);
            EXPECT_EQ(ours.st_mtim.tv_sec, theirs.st_mtim.tv_sec);
            EXPECT_EQ(ours.st_mtim.tv_nsec, theirs.st_mtim.tv_nsec);
            EXPECT_EQ(ours.st_atim.tv_nsec, theirs.st_atim.tv_nsec);
            // Each writer's own start stands in for a missing access time.
            EXPECT_NEAR(double(ours.st_atim.tv_sec), double(theirs.st_atim.tv_sec), 2.0);
            // The contents are read only after both stat calls, because reading a file can itself
            // move its access time.
            EXPECT_EQ(readFile(dest + "/" + f.name), readFile(reference + "/" + f.name));
        }
    }
    ::umask(umaskNow);
}
