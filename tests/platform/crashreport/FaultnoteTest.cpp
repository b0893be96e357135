/*
 * Installs the faultnote library under a fresh device root, loads it with dlopen and calls its C
 * entry points, then reads back the report files they leave. The fixture gives each test its own
 * root, and entry points are looked up by name only after load has succeeded. Family supplies a
 * live process with a child of its own, so that a report's task list can be checked for a parent
 * and its descendant.
 */
#include "platform/crashreport/FaultnoteInstall.h"
#include "platform/crashreport/StackshotReport.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <csignal>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::crashreport::StackshotReport;

constexpr uint64_t kCode = 0xbadedbad;

using WithPID = int (*)(const char*, uint64_t, pid_t);
using OwnProcess = int (*)(const char*, uint64_t);
using Crash = int (*)(pid_t, uint64_t, const char*);

// A child that has a child of its own, both waiting to be ended.
class Family {
public:
    // The child forks the grandchild and sends its pid back through the pipe, so on success both
    // processes exist when the constructor returns. If the pipe, a fork or the read fails,
    // grandchild_ ends as -1, which the test asserts against.
    Family() {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            pid_t grandchild = ::fork();
            if (grandchild == 0) {
                ::close(ready[1]);
                ::pause();
                // _exit skips the exit handlers and buffered output that the forked copy inherited
                // from the test process.
                _exit(0);
            }
            (void)::write(ready[1], &grandchild, sizeof grandchild);
            // Reaps the grandchild when it is ended, then ends too.
            ::waitpid(grandchild, nullptr, 0);
            _exit(0);
        }
        ::close(ready[1]);
        // With the write end closed in this process, a child that dies before writing gives end of
        // file here instead of a hang.
        if (::read(ready[0], &grandchild_, sizeof grandchild_) != sizeof grandchild_)
            grandchild_ = -1;
        ::close(ready[0]);
    }
    // Killing the grandchild is enough: the child's waitpid then returns, the child exits and the
    // last waitpid reaps it. The child is killed directly only when no grandchild pid is known,
    // since killing it alone would leave the grandchild paused as an orphan.
    ~Family() {
        if (grandchild_ > 0)
            ::kill(grandchild_, SIGKILL);
        else if (pid_ > 0)
            ::kill(pid_, SIGKILL);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    pid_t grandchild() const { return grandchild_; }

private:
    pid_t pid_ = -1;
    pid_t grandchild_ = -1;
};

class FaultnoteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::createFreshDeviceRoot(root_).ok());
        platform::setDeviceRoot(root_);
    }
    void TearDown() override {
        if (library_)
            ::dlclose(library_);
    }

    // What the migrator does: the library by its device path.
    void* load() {
        library_ =
            ::dlopen(platform::DevicePath(platform::crashreport::kFaultnoteLibraryPath).c_str(),
                     RTLD_LAZY | RTLD_LOCAL);
        return library_;
    }
    // dlsym gives null for a missing symbol, so the pointers are asserted before they are called.
    template <class F> F entry(const char* name) {
        return reinterpret_cast<F>(::dlsym(library_, name));
    }

    // A file that cannot be read gives an empty string, which then fails the caller's text check.
    static std::string readReport(const std::string& path) {
        auto text = platform::readFile(path);
        return text.ok() ? *text : std::string();
    }

    // Must stay declared before root_, which is built from it: members are initialised in this
    // order.
    testsupport::TempDir dir_{"faultnote"};
    std::string root_ = dir_.file("root");
    void* library_ = nullptr;
};

TEST_F(FaultnoteTest, WithoutTheLibraryTheLookupFails) {
    EXPECT_EQ(load(), nullptr);
}

TEST_F(FaultnoteTest, BothStackshotEntryPointsWriteReasonCodeAndTheFamilysTasks) {
    ASSERT_TRUE(platform::crashreport::installFaultnote(root_).ok());
    ASSERT_TRUE(load()) << ::dlerror();
    auto sync = entry<WithPID>("WriteStackshotReportWithPID");
    auto async = entry<WithPID>("WriteStackshotReportWithPID_async");
    ASSERT_TRUE(sync && async);
    Family family;
    ASSERT_GT(family.grandchild(), 0);

    EXPECT_EQ(sync("Plugin Foo.migrator timed out", kCode, family.pid()), 0);
    EXPECT_EQ(async("Watchdog fired", kCode, family.pid()), 0);
    // The wait allows for the async report arriving after its call has returned.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return StackshotReport::reportsOf("stackshot", family.pid()).size() == 2; }));
    // Pairing index 0 with the first call and index 1 with the second relies on reportsOf listing
    // reports in the order they were made.
    auto reports = StackshotReport::reportsOf("stackshot", family.pid());
    std::string pid = std::to_string(family.pid());
    for (const auto& report :
         {std::pair{reports[0], "Plugin Foo.migrator timed out"}, {reports[1], "Watchdog fired"}}) {
        const std::string& reason = report.second;
        // A report appears whole.
        std::string text = readReport(report.first);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(text.rfind("Reason: " + reason + "\nException Code: 0xbadedbad\n" +
                                 "Pid: " + pid + "\nTasks:\n",
                             0),
                  0u)
            << text;
        EXPECT_NE(text.find("\n" + pid + " ("), std::string::npos) << text;
        // The grandchild's line, which names the child as its parent.
        EXPECT_NE(text.find("\n" + std::to_string(family.grandchild()) + " ("), std::string::npos)
            << text;
        // The parent's pid follows the state letter: for child 40 and grandchild 41 the line runs
        // "41 (...) S 40 ". S is a sleeping process, as the grandchild is while it pauses.
        EXPECT_NE(text.find(") S " + pid + " "), std::string::npos) << text;
    }
}

TEST_F(FaultnoteTest, TheCalendarDaemonsEntryPointsStillAnswer) {
    ASSERT_TRUE(platform::crashreport::installFaultnote(root_).ok());
    ASSERT_TRUE(load()) << ::dlerror();
    auto stackshot = entry<OwnProcess>("WriteStackshotReport");
    auto crash = entry<Crash>("SimulateCrash");
    ASSERT_TRUE(stackshot && crash);
    EXPECT_EQ(stackshot("stuck sync", 0xADEADCAD), 0);
    EXPECT_EQ(crash(::getpid(), 0xADEADCAD, "bad reply"), 0);
    // There is no wait here: both reports have to be in place when the calls return.
    auto shots = StackshotReport::reportsOf("stackshot", ::getpid());
    auto crashes = StackshotReport::reportsOf("crash", ::getpid());
    ASSERT_EQ(shots.size(), 1u);
    ASSERT_EQ(crashes.size(), 1u);
    EXPECT_EQ(readReport(shots[0]).rfind("Reason: stuck sync\nException Code: 0xadeadcad\n", 0),
              0u);
    EXPECT_EQ(readReport(crashes[0]).rfind("Reason: bad reply\n", 0), 0u);
}

} // namespace
