/*
 * Checks the disk log through its C-style functions: which levels a handle lets through, how
 * rotated files are named, what a line looks like, and what happens when the file can't be opened.
 * Most file tests follow one path: open a handle, enable disk logging on a path in the fixture's
 * folder, write, then read the folder back. Others plant links, a FIFO or foreign files at the
 * log's place and check that no line lands in them. The rotation tests number their lines, so that
 * a lost, doubled or misplaced line shows as a gap in the numbers.
 */
#include "platform/log/RotatingLog.h"

#include "platform/log/SystemLog.h"
#include "tests/platform/log/LogCapture.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using platform::Value;
using platform::log::LogLine;

namespace {

// A file that is missing or can't be opened reads as empty, so callers see a missing log as no
// text, not as an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An empty file gives no lines, and a last line without its newline still counts as one.
std::vector<std::string> linesOf(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The number a test line carries after "line ", or -1.
int lineNumber(const std::string& line) {
    size_t at = line.find("line ");
    return at == std::string::npos ? -1 : std::stoi(line.substr(at + 5));
}

// Lets unique_ptr close the handle at the end of a scope. It is not called for a null handle, so a
// refused open needs no special care.
struct HandleCloser {
    void operator()(QLLogHandle* h) const { QLLogClose(h); }
};
using Handle = std::unique_ptr<QLLogHandle, HandleCloser>;

// Hides the C library's open within this namespace, which is why the tests that need a descriptor
// spell it ::open.
Handle open(const char* name, int level) {
    return Handle(QLLogOpen(name, level));
}

TEST(RotatingLog, WriteRule) {
    Handle at0 = open("t", 0), at3 = open("t", 3), at5 = open("t", 5), at7 = open("t", 7);
    struct Case {
        const char* name;
        QLLogHandle* handle;
        int level;
        bool written;
    };
    // A lower number is a graver level. A handle writes the levels up to its own: at 5 it takes 3
    // and 5 but not 7, and at 0 it drops even errors. Without a handle the limit is 5, so level 6
    // is already dropped. The table holds raw pointers, so the handles above must outlive it.
    const Case cases[] = {
        {"no handle, error", nullptr, 3, true},    {"no handle, notice", nullptr, 5, true},
        {"no handle, debug", nullptr, 7, false},   {"no handle, level 6", nullptr, 6, false},
        {"level 0, error", at0.get(), 3, false},   {"level 3, error", at3.get(), 3, true},
        {"level 3, notice", at3.get(), 5, false},  {"level 3, debug", at3.get(), 7, false},
        {"level 5, error", at5.get(), 3, true},    {"level 5, notice", at5.get(), 5, true},
        {"level 5, debug", at5.get(), 7, false},   {"level 7, error", at7.get(), 3, true},
        {"level 7, notice", at7.get(), 5, true},   {"level 7, debug", at7.get(), 7, true},
        {"level 7, level 8", at7.get(), 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QLLogShouldWrite(c.handle, c.level), c.written);
    }
}

TEST(RotatingLog, OpenAndLevel) {
    // An empty or null name gives no handle at all, and a null handle then follows the no-handle
    // rule.
    EXPECT_EQ(QLLogOpen("", 5), nullptr);
    EXPECT_EQ(QLLogOpen(nullptr, 5), nullptr);
    Handle h = open("com.velbin.test", 5);
    ASSERT_TRUE(h);
    EXPECT_EQ(QLLogGetLevel(h.get()), 5);
    QLLogSetLevel(h.get(), 7);
    EXPECT_EQ(QLLogGetLevel(h.get()), 7);
    EXPECT_TRUE(QLLogShouldWrite(h.get(), 7));
}

TEST(RotatingLog, RotatedPath) {
    struct Case {
        std::string path;
        int n;
        std::string expected;
    };
    // The number takes the place of the last extension, so x.tar.gz becomes x.tar.3. A dot counts
    // only inside the file name and not as its first character: the dot in /a.d and the one that
    // begins .hidden are left alone, and the number is added at the end.
    const Case cases[] = {
        {"/var/logs/crated.log", 1, "/var/logs/crated.1"},
        {"/var/logs/crated.log", 4, "/var/logs/crated.4"},
        {"/var/logs/plain", 2, "/var/logs/plain.2"},
        {"/a.d/plain", 1, "/a.d/plain.1"},
        {"/var/logs/.hidden", 1, "/var/logs/.hidden.1"},
        {"x.tar.gz", 3, "x.tar.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(QLLogRotatedPath(c.path, c.n), c.expected);
    }
}

// Each test gets a fixture, and with it a folder, of its own. The tests that list the folder rely
// on this, as they expect nothing but log files in it.
class RotatingLogFile : public LogCapture {
protected:
    testsupport::TempDir dir{"log-test"};
};

TEST_F(RotatingLogFile, LineFormat) {
    std::string path = dir.file("logs/x.log");
    Handle h = open("com.velbin.test", 5);
    ASSERT_TRUE(QLLogEnableDiskLogging(h.get(), path, 1, 4096));
    // The "logs" folder did not exist before; enabling the log has to make it.
    EXPECT_TRUE(fs::is_directory(dir.file("logs")));
    QLLogWrite(h.get(), 3, "doThing", "failed %d times: %@", 2, Value("disk"));

    std::string text = readFile(path);
    // The shape is date and time to the millisecond, name, process id, level, function and
    // message. regex_match must cover the whole text, so this also proves that there is one line
    // and that it ends in a newline.
    std::regex shape(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} com\.velbin\.test\[)" +
                     std::to_string(::getpid()) + R"(\] <3> doThing: failed 2 times: disk\n)");
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
}

TEST_F(RotatingLogFile, APlantedLinkIsNeverWrittenThrough) {
    std::ofstream(dir.file("target")) << "kept";
    ASSERT_EQ(::symlink(dir.file("target").c_str(), dir.file("x.log").c_str()), 0);
    Handle h = open("com.velbin.test", 5);
    // The result is left unchecked, because the test holds either way: the log may refuse the link
    // or replace it, as long as the target keeps its text.
    QLLogEnableDiskLogging(h.get(), dir.file("x.log"), 1, 4096);
    QLLogWrite(h.get(), 3, "doThing", "line");
    EXPECT_EQ(readFile(dir.file("target")), "kept");
}

// What others leave at the name in a folder everyone may write to: the log opens at once, as
// a file of its own, and the thing that was there (held open here, as its planter would)
// never gets a line.
TEST_F(RotatingLogFile, AnythingButItsOwnSoleFileAtTheNameIsReplaced) {
    // "plant" puts the foreign thing at the log's path, and "leftInIt" is all that a reader of
    // that thing may find afterwards.
    struct Case {
        const char* name;
        bool needsRoot;
        std::function<void(const std::string& at)> plant;
        const char* leftInIt;
    };
    const Case cases[] = {
        {"a FIFO", false, [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); },
         ""},
        {"a hard link", false,
         [](const std::string& at) {
             std::ofstream(at + ".other") << "kept";
             ASSERT_EQ(::link((at + ".other").c_str(), at.c_str()), 0);
         },
         "kept"},
        {"another user's file", true,
         [](const std::string& at) {
             std::ofstream(at) << "kept";
             ASSERT_EQ(::chown(at.c_str(), 501, 501), 0);
         },
         "kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Giving a file to another user takes root, so without it this row is passed over and the
        // others still run.
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        const std::string at = dir.file(std::string(c.name) + ".log");
        c.plant(at);
        // Without O_NONBLOCK, opening a FIFO that has no writer would wait for ever. The
        // descriptor is taken before the log opens, so it stays on the planted thing after the
        // name has moved on.
        int planted = ::open(at.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(planted, 0);
        Handle h = open("com.velbin.test", 5);
        ASSERT_TRUE(QLLogEnableDiskLogging(h.get(), at, 1, 4096));
        QLLogWrite(h.get(), 3, "doThing", "line");
        struct stat st {};
        // lstat looks at the name itself, so a link left there would show as a link and fail the
        // check for a regular file.
        ASSERT_EQ(::lstat(at.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        // A count of 1 shows that the name no longer leads to the hard-linked file, which would
        // count 2.
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(linesOf(at).size(), 1u);
        char got[64] = {};
        ssize_t n = ::read(planted, got, sizeof got);
        // A FIFO without a writer reads 0 bytes and an empty nonblocking one gives -1; both become
        // the empty string. A log line in the linked file would show after "kept".
        EXPECT_EQ(std::string(got, n > 0 ? size_t(n) : 0), c.leftInIt);
        ::close(planted);
    }
}

// A root daemon's log in the mobile user's folders ("Logs" is theirs, "Wareferry" root's):
// the user replaces the log's folder, or one above it, by a link to a root-only folder,
// before the log opens or while it is open and rotating; nothing lands in the root-only one.
TEST_F(RotatingLogFile, NeverFollowsALinkTheFolderOwnerPlanted) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand the folders to another user";
    struct Case {
        const char* name;
        const char* replaced; // beneath home, replaced by a link to the root-only folder
        bool afterOpen;
    };
    const Case cases[] = {
        {"the log's folder, before", "Logs/Wareferry", false},
        {"the folder above it, before", "Logs", false},
        {"the log's folder, while rotating", "Logs/Wareferry", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string home = dir.file(std::string("home-") + c.name);
        const std::string secret = dir.file(std::string("secret-") + c.name);
        fs::create_directories(home + "/Logs/Wareferry");
        fs::create_directories(secret);
        ::chmod(secret.c_str(), 0700);
        // Home and Logs go to user 501 while Logs/Wareferry stays root's, so the user can rename
        // or replace either folder but owns no part of the innermost one.
        ASSERT_EQ(::chown(home.c_str(), 501, 501), 0);
        ASSERT_EQ(::chown((home + "/Logs").c_str(), 501, 501), 0);
        const std::string path = home + "/Logs/Wareferry/Wareferry.log";
        // The real folder is moved aside, not removed, so a log already open in it can carry on
        // there. With "Logs" replaced, the log's path would lead to Wareferry beneath the secret
        // folder, so even a folder made there would fail the emptiness check.
        auto replace = [&] {
            const std::string at = home + "/" + c.replaced;
            fs::rename(at, at + ".moved");
            ASSERT_EQ(::symlink(secret.c_str(), at.c_str()), 0);
        };
        if (!c.afterOpen)
            replace();
        Handle h = open("com.velbin.test", 5);
        bool opened = QLLogEnableDiskLogging(h.get(), path, 2, 256);
        // A link that is there first makes the opening fail; one planted later comes after a
        // successful opening.
        EXPECT_EQ(opened, c.afterOpen);
        if (c.afterOpen)
            replace();
        // With its prefix each line is over 160 bytes, so two don't fit into 256 and ten lines
        // force several rotations, each of them a chance to follow the link.
        for (int i = 0; i < 10; ++i)
            QLLogWrite(h.get(), 5, "fill", "line %d %s", i, std::string(100, 'x'));
        EXPECT_TRUE(fs::is_empty(secret));
        if (c.afterOpen) { // rotated where it was opened
            EXPECT_TRUE(fs::exists(home + "/Logs/Wareferry.moved/Wareferry.2"));
        }
    }
}

TEST_F(RotatingLogFile, DiskLogShowsPrivateArgumentsInClear) {
    Handle h = open("com.velbin.test", 5);
    ASSERT_TRUE(QLLogEnableDiskLogging(h.get(), dir.file("x.log"), 1, 4096));
    // Neither argument is marked public, yet both must appear whole, in the sink as well as in the
    // file.
    QLLogWrite(h.get(), 5, "f", "container %@ at %s", Value("secret-id"), "/private/path");
    auto got = lines();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].origin, LogLine::Origin::Disk);
    EXPECT_EQ(got[0].name, "com.velbin.test");
    EXPECT_EQ(got[0].level, 5);
    EXPECT_EQ(got[0].function, "f");
    EXPECT_EQ(got[0].message, "container secret-id at /private/path");
    EXPECT_NE(readFile(dir.file("x.log")).find("container secret-id at /private/path"),
              std::string::npos);
}

TEST_F(RotatingLogFile, LinesBelowTheHandleLevelAreDropped) {
    Handle h = open("com.velbin.test", 5);
    ASSERT_TRUE(QLLogEnableDiskLogging(h.get(), dir.file("x.log"), 1, 4096));
    QLLogWrite(h.get(), 7, "f", "debug detail");
    QLLogWrite(h.get(), 5, "f", "notice");
    // The level is checked ahead of both outputs: the dropped line reaches neither the sink nor
    // the file.
    EXPECT_EQ(messages(), std::vector<std::string>{"notice"});
    EXPECT_EQ(linesOf(dir.file("x.log")).size(), 1u);
}

TEST_F(RotatingLogFile, WithoutAFileLinesGoToStderr) {
    Handle h = open("com.velbin.test", 5);
    std::string blocker = dir.file("blocker");
    // A plain file where a folder is needed makes the opening fail for root too, which a folder
    // without write permission would not.
    std::ofstream(blocker) << "a file, not a directory";
    EXPECT_FALSE(QLLogEnableDiskLogging(h.get(), blocker + "/x.log", 1, 4096));

    // Capturing begins after the failed opening, so the text holds just what the two writes below
    // produce.
    testing::internal::CaptureStderr();
    QLLogWrite(h.get(), 3, "withHandle", "lost %d", 1);
    QLLogWrite(nullptr, 5, "withoutHandle", "no handle %s", "here");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("com.velbin.test["), std::string::npos) << err;
    EXPECT_NE(err.find("<3> withHandle: lost 1\n"), std::string::npos) << err;
    EXPECT_NE(err.find("<5> withoutHandle: no handle here\n"), std::string::npos) << err;
}

TEST_F(RotatingLogFile, SystemLogGoesToStderrAndTheSink) {
    testing::internal::CaptureStderr();
    platform::log::syslogLine(LOG_ERR, "Failed to set up rotating logs at path /x");
    std::string err = testing::internal::GetCapturedStderr();
    // LOG_ERR is 3 in syslog's numbering, hence the <3>.
    EXPECT_NE(err.find("<3> Failed to set up rotating logs at path /x\n"), std::string::npos);
    auto got = lines();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].origin, LogLine::Origin::System);
    EXPECT_EQ(got[0].level, LOG_ERR);
    EXPECT_EQ(got[0].message, "Failed to set up rotating logs at path /x");
}

// The parameter is the number of rotated files to keep beside the current one.
class Rotation : public RotatingLogFile, public testing::WithParamInterface<int> {};

// Lines of about 100 bytes into 1 KiB files: about ten rotations.
TEST_P(Rotation, KeepsFileCountRotatedFilesAtTheSizeLimit) {
    const int fileCount = GetParam();
    const uint64_t limit = 1024;
    const int total = 100;
    std::string path = dir.file("x.log");
    Handle h = open("com.velbin.test", 5);
    ASSERT_TRUE(QLLogEnableDiskLogging(h.get(), path, fileCount, limit));
    // The padded number keeps all lines equally long, a little over 100 bytes with the prefix, so
    // nine fit into 1024 bytes and ten don't.
    for (int i = 0; i < total; ++i)
        QLLogWrite(h.get(), 5, "fill", "line %04d %s", i, std::string(40, 'x'));

    // The folder must match this list exactly, so neither an extra old file nor a leftover is
    // allowed. With a count of 0 only x.log remains and older lines are lost.
    std::vector<std::string> expected = {"x.log"};
    for (int n = 1; n <= fileCount; ++n)
        expected.push_back("x." + std::to_string(n));
    std::vector<std::string> present;
    for (const auto& e : fs::directory_iterator(dir.path()))
        present.push_back(e.path().filename().string());
    std::sort(expected.begin(), expected.end());
    std::sort(present.begin(), present.end());
    EXPECT_EQ(present, expected);

    // Newest in x.log, then x.1, x.2 ... each holding the lines just before the next newer one.
    int newer = total;
    for (int n = 0; n <= fileCount; ++n) {
        std::string file = n == 0 ? path : QLLogRotatedPath(path, n);
        SCOPED_TRACE(file);
        EXPECT_LE(fs::file_size(file), limit);
        auto lines = linesOf(file);
        ASSERT_FALSE(lines.empty());
        // "newer" is the first number in the next newer file, at first 100. If each full file
        // takes nine lines, x.log holds just 99, x.1 must then end at 98 and begins at 90, and x.2
        // must end at 89.
        EXPECT_EQ(lineNumber(lines.back()), newer - 1);
        for (size_t i = 1; i < lines.size(); ++i)
            EXPECT_EQ(lineNumber(lines[i]), lineNumber(lines[i - 1]) + 1);
        newer = lineNumber(lines.front());
    }
}

// No rotated file, a single one, and a chain shorter than the number of rotations, so that its
// oldest files have to drop off.
INSTANTIATE_TEST_SUITE_P(FileCounts, Rotation, testing::Values(0, 1, 4));

TEST_F(RotatingLogFile, ReopeningContinuesTheExistingFile) {
    std::string path = dir.file("x.log");
    {
        // The inner scope closes the first handle before the second one opens the same path.
        Handle h = open("com.velbin.test", 5);
        ASSERT_TRUE(QLLogEnableDiskLogging(h.get(), path, 1, 300));
        QLLogWrite(h.get(), 5, "f", "line %d %s", 0, std::string(150, 'a'));
    }
    Handle h = open("com.velbin.test", 5);
    ASSERT_TRUE(QLLogEnableDiskLogging(h.get(), path, 1, 300));
    QLLogWrite(h.get(), 5, "f", "line %d %s", 1, std::string(150, 'b'));
    auto rotated = linesOf(QLLogRotatedPath(path, 1));
    ASSERT_EQ(rotated.size(), 1u);
    EXPECT_EQ(lineNumber(rotated[0]), 0);
    EXPECT_EQ(linesOf(path).size(), 1u);
}

TEST_F(RotatingLogFile, ConcurrentWritersKeepLinesWholeAcrossRotation) {
    const int threads = 4, perThread = 200;
    std::string path = dir.file("x.log");
    Handle h = open("com.velbin.test", 5);
    // 800 lines of about 80 bytes fill some 33 files of 2048 bytes. A count of 100 is well above
    // that, so no file drops off and the total below can be exact.
    ASSERT_TRUE(QLLogEnableDiskLogging(h.get(), path, 100, 2048));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                QLLogWrite(h.get(), 5, "worker", "thread %d line %d end", t, i);
        });
    for (auto& w : workers)
        w.join();

    // The leading .* would also accept two lines run together, but then the count at the end falls
    // short.
    std::regex whole(R"(.* <5> worker: thread \d line \d+ end)");
    int count = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
        for (const auto& line : linesOf(e.path().string())) {
            EXPECT_TRUE(std::regex_match(line, whole)) << line;
            ++count;
        }
    EXPECT_EQ(count, threads * perThread);
}

} // namespace
