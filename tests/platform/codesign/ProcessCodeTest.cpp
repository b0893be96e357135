// What a signature speaks for: a process that runs only its executable, the loader and the
// system's libraries, or libraries signed with the platform key. A loader variable at its
// start, a library of anyone's, or a tracer takes that away, at once or when judged again.
#include "platform/codesign/ProcessCode.h"

#include "platform/codesign/CodeSigningError.h"
#include "platform/codesign/PlatformKey.h"
#include "platform/foundation/DevicePath.h"
#include "tests/platform/codesign/TestFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace platform::codesign {
namespace {

using namespace codesigntest;

// A library every program loads, found in the system's own folders.
const std::string kSystemLibrary = "libc.so.6";

class ProcessCodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        setDeviceRoot(dir.file("root"));
        ASSERT_TRUE(installPublicKey(dir.file("root"), CODESIGN_PLATFORM_PUBKEY));
    }

    static Result<std::shared_ptr<ProcessCode>> judge(const RunningHelper& helper) {
        struct stat st {};
        EXPECT_EQ(::stat(("/proc/" + std::to_string(helper.pid()) + "/exe").c_str(), &st), 0);
        return ProcessCode::judge(helper.pid(), st);
    }

    template <class R> static void expectForeign(const R& result) {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code(), int64_t(CodeSigningErrorCode::ForeignCode))
            << result.error().description();
    }

    testsupport::TempDir dir{"process-code"};
};

TEST_F(ProcessCodeTest, OnlyWhatTheSignatureOrTheSystemCoversIsTaken) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> env;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"nothing else", {"wait"}, {}, true},
        {"a library signed with the platform key", {"load", CODESIGN_MODULE_SIGNED}, {}, true},
        {"an empty loader variable", {"wait"}, {"LD_PRELOAD="}, true},
        {"an unsigned library", {"load", CODESIGN_MODULE_UNSIGNED}, {}, false},
        {"LD_PRELOAD of a system library", {"wait"}, {"LD_PRELOAD=" + kSystemLibrary}, false},
        {"LD_LIBRARY_PATH", {"wait"}, {"LD_LIBRARY_PATH=" + dir.path()}, false},
        {"LD_AUDIT", {"wait"}, {"LD_AUDIT=" + dir.file("absent.so")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningHelper helper(CODESIGN_HELPER_SIGNED, c.args, c.env);
        auto judged = judge(helper);
        if (c.taken)
            EXPECT_TRUE(judged.ok()) << judged.error().description();
        else
            expectForeign(judged);
    }
}

TEST_F(ProcessCodeTest, CodeLoadedLaterIsSeenWhenJudgedAgain) {
    for (const char* module : {CODESIGN_MODULE_SIGNED, CODESIGN_MODULE_UNSIGNED}) {
        SCOPED_TRACE(module);
        RunningHelper helper(CODESIGN_HELPER_SIGNED, {"load-on-signal", module});
        auto judged = judge(helper);
        ASSERT_TRUE(judged.ok()) << judged.error().description();
        ::kill(helper.pid(), SIGUSR1);
        ASSERT_TRUE(testsupport::waitUntil([&] { return helper.output() == "rl"; }));
        if (module == std::string(CODESIGN_MODULE_SIGNED))
            EXPECT_TRUE((*judged)->recheck().ok());
        else
            expectForeign((*judged)->recheck());
    }
}

// The test is the tracer, of the process or of one of its threads: refused while attached,
// taken again once it let go.
TEST_F(ProcessCodeTest, ATracedProcessIsRefusedWhileTraced) {
    for (bool mainThread : {true, false}) {
        SCOPED_TRACE(mainThread ? "its main thread" : "another of its threads");
        RunningHelper helper(CODESIGN_HELPER_SIGNED, {"threads"});
        auto judged = judge(helper);
        ASSERT_TRUE(judged.ok()) << judged.error().description();
        pid_t traced = helper.pid();
        ASSERT_TRUE(testsupport::waitUntil([&] {
            for (const auto& task : std::filesystem::directory_iterator(
                     "/proc/" + std::to_string(helper.pid()) + "/task"))
                if (pid_t tid = std::stoi(task.path().filename());
                    !mainThread && tid != helper.pid())
                    traced = tid;
            return mainThread || traced != helper.pid();
        }));
        ASSERT_EQ(::ptrace(PTRACE_SEIZE, traced, nullptr, nullptr), 0) << std::strerror(errno);
        // Judged again for a frame, the main thread's tracer is seen at once.
        if (mainThread)
            expectForeign((*judged)->recheck());
        auto whileTraced = judge(helper);
        expectForeign(whileTraced);
        // A tracer lets go of a stopped tracee only.
        ASSERT_EQ(::ptrace(PTRACE_INTERRUPT, traced, nullptr, nullptr), 0) << std::strerror(errno);
        int status = 0;
        ASSERT_EQ(::waitpid(traced, &status, __WALL), traced);
        ASSERT_EQ(::ptrace(PTRACE_DETACH, traced, nullptr, nullptr), 0) << std::strerror(errno);
        EXPECT_TRUE((*judged)->recheck().ok());
    }
}

TEST_F(ProcessCodeTest, AProcessThatIsGoneCannotBeJudged) {
    std::shared_ptr<ProcessCode> code;
    {
        RunningHelper helper(CODESIGN_HELPER_SIGNED);
        auto judged = judge(helper);
        ASSERT_TRUE(judged.ok()) << judged.error().description();
        code = *judged;
    }
    expectForeign(code->recheck());
}

} // namespace
} // namespace platform::codesign
