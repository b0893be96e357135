/*
 * Exercises RecordFile::update as a read-modify-write under a lock file. The append helper turns a
 * record that isn't yet an array into one and adds a number; a forked child and its parent both
 * run it on one path, and the final count shows whether any entry was lost. The second test
 * follows an edit that declines and then one that commits, checking the callback, the contents and
 * the mode.
 */
#include "platform/foundation/RecordFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

static bool append(const RecordFile& file, int64_t n) {
    return file.update([n](Value& v) {
        if (!v.isArray())
            v = Array{};
        v.asArray().push_back(n);
        return true;
    });
}

// Two processes appending at once: with the lock, neither loses the other's entries, synced
// or not.
TEST(RecordFile, ConcurrentAppendsFromTwoProcessesAllStay) {
    for (auto durability : {RecordFile::Durability::Synced, RecordFile::Durability::Volatile}) {
        SCOPED_TRACE(int(durability));
        testsupport::TempDir dir;
        RecordFile file(dir.file("sub/record.plist"), dir.file("sub/.lock"), 0644, durability);
        constexpr int kEach = 50;
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child reports through its exit status, since its test failures would not reach the
        // parent, and _exit skips destructors and the remaining tests.
        if (child == 0) {
            bool ok = true;
            for (int i = 0; i < kEach; ++i)
                ok = append(file, 1000 + i) && ok;
            ::_exit(ok ? 0 : 1);
        }
        for (int i = 0; i < kEach; ++i)
            EXPECT_TRUE(append(file, i));
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(file.read().count(), size_t(2 * kEach));
    }
}

TEST(RecordFile, AnEditThatDeclinesWritesNothing) {
    testsupport::TempDir dir;
    RecordFile file(dir.file("record.plist"), dir.file("record.plist.lock"), 0600);
    EXPECT_TRUE(file.read().isNull());
    bool called = false;
    // Declining is not a failure: update still returns true.
    EXPECT_TRUE(file.update([](Value&) { return false; }, [&] { called = true; }));
    EXPECT_FALSE(called);
    struct stat st {};
    EXPECT_NE(::stat(file.path().c_str(), &st), 0);

    EXPECT_TRUE(file.update(
        [](Value& v) {
            v = Dictionary{{"k", 1}};
            return true;
        },
        [&] { called = true; }));
    EXPECT_TRUE(called);
    EXPECT_EQ(file.read(), Value(Dictionary{{"k", 1}}));
    ASSERT_EQ(::stat(file.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
