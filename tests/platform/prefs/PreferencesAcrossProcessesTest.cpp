#include "tests/platform/prefs/PreferencesFixture.h"

#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/prefs/Preferences.h"

using namespace platform;
using namespace platform::prefs;

namespace {

constexpr const char* kDomain = "com.velbin.shared";

// Runs body in a child process; the pid to wait for.
pid_t spawn(const std::function<bool()>& body) {
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body() ? 0 : 1);
    return pid;
}

bool exitedCleanly(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Sets each key in its own read-modify-write, so two writers interleave many times.
bool writeKeys(const std::string& prefix, int count) {
    for (int i = 0; i < count; ++i) {
        setAppValue(prefix + std::to_string(i), i, kDomain);
        if (!appSynchronize(kDomain))
            return false;
    }
    return true;
}

using PreferencesAcrossProcesses = PreferencesFixture;

} // namespace

TEST_F(PreferencesAcrossProcesses, ValueWrittenByOneProcessIsReadByAnother) {
    setAppValue("flag", false, kDomain);
    ASSERT_TRUE(appSynchronize(kDomain));
    ASSERT_EQ(copyAppValue("flag", kDomain), Value(false)); // this process has read the file

    pid_t child = spawn([] {
        setAppValue("flag", true, kDomain);
        setAppValue("count", 3, kDomain);
        return appSynchronize(kDomain);
    });
    ASSERT_TRUE(exitedCleanly(child));

    EXPECT_EQ(copyAppValue("flag", kDomain), Value(true));
    EXPECT_EQ(getAppIntegerValue("count", kDomain), 3);
}

TEST_F(PreferencesAcrossProcesses, ConcurrentWritersOfDifferentKeysKeepEachOthersKeys) {
    constexpr int kKeysEach = 40;
    std::vector<pid_t> children = {spawn([] { return writeKeys("a", kKeysEach); }),
                                   spawn([] { return writeKeys("b", kKeysEach); })};
    for (pid_t child : children)
        ASSERT_TRUE(exitedCleanly(child));

    Dictionary all = copyDomain(kDomain);
    EXPECT_EQ(all.size(), size_t(2 * kKeysEach));
    for (const char* prefix : {"a", "b"}) {
        for (int i = 0; i < kKeysEach; ++i) {
            std::string key = prefix + std::to_string(i);
            SCOPED_TRACE(key);
            EXPECT_EQ(copyAppValue(key, kDomain), Value(i));
        }
    }
}

TEST_F(PreferencesAcrossProcesses, SynchronizeMergesIntoTheFileNotIntoAStaleCopy) {
    ASSERT_TRUE(copyDomain(kDomain).empty()); // this process has read the (absent) file
    pid_t child = spawn([] {
        setAppValue("theirs", 2, kDomain);
        return appSynchronize(kDomain);
    });
    ASSERT_TRUE(exitedCleanly(child));

    setAppValue("mine", 1, kDomain);
    ASSERT_TRUE(appSynchronize(kDomain));

    EXPECT_EQ(onDisk(mobileFile(kDomain)), (Dictionary{{"mine", 1}, {"theirs", 2}}));
}
