/*
 * Checks that a file is replaced as a whole, with its new mode and no stray temporary, and that
 * failed writes and reads come back as errors carrying an errno value. The file tests work in
 * their own temporary directory, and the last test uses a forked child to get a /proc file that
 * disappears.
 */
#include "platform/foundation/AtomicFile.h"

#include "tests/support/TempDir.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

// The synced writer and the one for volatile files replace alike.
TEST(AtomicFile, ReplacesWholeAndLeavesNoTemporaryBehind) {
    using Writer = Status (*)(const std::string&, std::string_view, mode_t);
    const std::pair<const char*, Writer> writers[] = {
        {"synced", [](const std::string& p, std::string_view c,
                      mode_t m) { return writeFileAtomically(p, c, m); }},
        {"unsynced", replaceFileUnsynced},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        testsupport::TempDir dir("atomicfile");
        std::string path = dir.file("f");
        ASSERT_TRUE(write(path, "old contents", 0644));
        // Opened before the second write, so the descriptor must stay on the old file while the
        // path moves on to the new one. Rewriting the file in place would show this reader the new
        // bytes.
        int reader = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(reader, 0);

        ASSERT_TRUE(write(path, "new", 0600));

        // A reader that opened the old file keeps reading it whole.
        char buf[32] = {};
        // The old text is 12 bytes long, and the zeroed 32-byte buffer leaves a terminator after
        // it for the string comparison.
        EXPECT_EQ(::read(reader, buf, sizeof buf), 12);
        EXPECT_STREQ(buf, "old contents");
        ::close(reader);
        EXPECT_EQ(*readFile(path), "new");
        struct stat st {};
        ::stat(path.c_str(), &st);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        size_t entries = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
            ++entries;
        // Just f may remain; a leftover temporary would make this 2.
        EXPECT_EQ(entries, 1u);
    }
}

TEST(AtomicFile, FailuresAreErrorsWithTheCause) {
    testsupport::TempDir dir("atomicfile");
    auto noDirectory = writeFileAtomically(dir.file("no/such/f"), "x");
    ASSERT_FALSE(noDirectory);
    EXPECT_EQ(noDirectory.error().code(), ENOENT);

    auto missing = readFile(dir.file("absent"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code(), ENOENT);

    ASSERT_TRUE(writeFileAtomically(dir.file("big"), std::string(100, 'x')));
    // The limit is inclusive: 100 bytes fail against 99 and pass against 100.
    auto tooBig = readFile(dir.file("big"), 99);
    ASSERT_FALSE(tooBig);
    EXPECT_EQ(tooBig.error().code(), EFBIG);
    EXPECT_EQ(*readFile(dir.file("big"), 100), std::string(100, 'x'));
}

// A process's /proc file reads as an error once its process has gone, not as an exception a
// stream's buffer would throw past its caller.
TEST(AtomicFile, AProcessFileReadAfterItsProcessWentIsAnError) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string stat = "/proc/" + std::to_string(child) + "/stat";
    auto whileRunning = platform::readFile(stat);
    ASSERT_TRUE(whileRunning.ok());
    EXPECT_NE(whileRunning->find(std::to_string(child) + " ("), std::string::npos);
    ::kill(child, SIGKILL);
    // The kill alone is not enough: until it is reaped, the child is a zombie that still has its
    // /proc entry. The wait must therefore come before the last read.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_FALSE(platform::readFile(stat).ok());
}
