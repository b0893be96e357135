/*
 * Checks sandbox answers against real processes on a simulated device. Long-running probes are the
 * subjects of sandbox_check, whose answers follow a property list that the tests rewrite while the
 * probe lives. Short probe runs exercise profile entry and the temporary directory from inside a
 * separate process and report through their standard output, which is compared as text.
 */
#include "platform/foundation/PropertyList.h"
#include "platform/sandbox/SandboxCheck.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace sb = platform::sandbox;
using platform::Dictionary;

// Has to match the identifier sandbox_probe is signed with, since rows of the table are found by
// it.
constexpr const char* kIdentifier = "com.velbin.test.sandboxed";

class SandboxCheckProcessTest : public ::testing::Test {
protected:
    SandboxCheckProcessTest() : device_(testsupport::DeviceOptions{.withKernel = true}) {}

    // Starts a probe that pauses until it is killed, which gives the checks a live pid. On failure
    // it returns null, so callers assert on the result before they use it.
    std::unique_ptr<testsupport::Process> startProbe(const std::string& name) {
        auto launch = device_.launch({testsupport::builtProgram("tests/platform/sandbox/" + name), "wait"});
        launch.stdoutPath = device_.scratch(name + ".out");
        auto started = testsupport::Process::start(launch);
        EXPECT_TRUE(started.ok());
        return started.ok() ? std::move(*started) : nullptr;
    }

    void writeTable(const platform::Value& table) {
        std::string path = device_.hostPath(sb::kSandboxTablePath);
        // The table's directory may not exist yet on a new device, and the write needs it.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(platform::writePropertyListFile(path, table, platform::PropertyListFormat::Xml, 0644).ok());
    }

    std::string probe(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        auto r = device_.run(testsupport::builtProgram("tests/platform/sandbox/sandbox_probe"), args, env);
        // The probe exits with 0 even when the call it makes is refused, and prints the refusal
        // instead. Another exit code therefore means the probe itself did not run properly, such
        // as 2 for unknown arguments.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }

    testsupport::Device device_;
};

// An operation's number is the answer: 0 allows, 1 denies, and a negative number is a negated
// errno. So -13 makes the check return -1 with errno EACCES.
const Dictionary kSandboxedRow{
    {"Sandboxed", true},
    {"Operations", Dictionary{{"device-microphone", 0}, {"device-camera", 1}, {"device-broken", -13}}}};

TEST_F(SandboxCheckProcessTest, AnswersComeFromTheTableOfTheSigningIdentifierAtEachCheck) {
    auto process = startProbe("sandbox_probe");
    ASSERT_TRUE(process);
    pid_t pid = process->pid();
    // No table: nothing is sandboxed, every operation allowed.
    EXPECT_EQ(sb::sandbox_check(pid, nullptr, sb::SANDBOX_CHECK_NO_REPORT), 0);
    EXPECT_EQ(sb::sandbox_check(pid, "device-camera", sb::SANDBOX_CHECK_NO_REPORT), 0);

    writeTable(Dictionary{{kIdentifier, kSandboxedRow}});
    // A null operation asks whether the process is sandboxed at all. An operation absent from the
    // row is denied once the process is sandboxed.
    struct Case {
        const char* operation;
        int answer;
        int errnum;
    } cases[] = {
        {nullptr, 1, 0},
        {"device-microphone", 0, 0},
        {"device-camera", 1, 0},
        {"device-unlisted", 1, 0},
        {"device-broken", -1, EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation ? c.operation : "(none)");
        errno = 0;
        EXPECT_EQ(sb::sandbox_check(pid, c.operation, sb::SANDBOX_CHECK_NO_REPORT), c.answer);
        if (c.answer < 0) {
            EXPECT_EQ(errno, c.errnum);
        }
    }

    // The probe is still the same process, so a changed answer shows that the table is read again
    // at each check.
    writeTable(Dictionary{{kIdentifier, Dictionary{{"Sandboxed", false}}}});
    EXPECT_EQ(sb::sandbox_check(pid, nullptr, sb::SANDBOX_CHECK_NO_REPORT), 0);
    EXPECT_EQ(sb::sandbox_check(pid, "device-camera", sb::SANDBOX_CHECK_NO_REPORT), 0);
}

TEST_F(SandboxCheckProcessTest, AnUnsignedProcessOrABrokenTableIsNotSandboxed) {
    writeTable(Dictionary{{kIdentifier, kSandboxedRow}});
    auto unsignedProcess = startProbe("sandbox_probe_unsigned");
    ASSERT_TRUE(unsignedProcess);
    EXPECT_EQ(sb::sandbox_check(unsignedProcess->pid(), nullptr, sb::SANDBOX_CHECK_NO_REPORT), 0);

    auto process = startProbe("sandbox_probe");
    ASSERT_TRUE(process);
    // Truncates the valid table to an unfinished document. The temporary stream is closed at the
    // end of the statement, so the check sees the new contents.
    std::ofstream(device_.hostPath(sb::kSandboxTablePath)) << "<plist><dict><key>";
    EXPECT_EQ(sb::sandbox_check(process->pid(), nullptr, sb::SANDBOX_CHECK_NO_REPORT), 0);
    // Well-formed this time, but the row is a string where a dictionary is expected.
    writeTable(Dictionary{{kIdentifier, "sandboxed"}});
    EXPECT_EQ(sb::sandbox_check(process->pid(), nullptr, sb::SANDBOX_CHECK_NO_REPORT), 0);
}

TEST_F(SandboxCheckProcessTest, AGoneProcessOrOtherFlagsAreErrors) {
    auto process = startProbe("sandbox_probe");
    ASSERT_TRUE(process);
    pid_t pid = process->pid();
    errno = 0;
    // The process is alive here, so the error can only come from the flags value.
    EXPECT_EQ(sb::sandbox_check(pid, nullptr, 1), -1);
    EXPECT_EQ(errno, EINVAL);
    // Ends the probe, after which its pid no longer names a process.
    process.reset();
    errno = 0;
    EXPECT_EQ(sb::sandbox_check(pid, nullptr, sb::SANDBOX_CHECK_NO_REPORT), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(SandboxCheckProcessTest, TheNamedProfileIsEnteredUnlessTheSwitchFailsIt) {
    ASSERT_TRUE(device_.startKernel().ok());
    EXPECT_EQ(probe({"init"}), "sandbox_init=0 errno=0 error=\n");
    // Armed in this process but felt by the probe, because both talk to the same kernel. The fault
    // is used up by one call, so the third run succeeds again.
    ASSERT_TRUE(platform::simkernel::armFault(sb::kSandboxInitFault, EPERM).ok());
    EXPECT_EQ(probe({"init"}),
              "sandbox_init=-1 errno=1 error=profile com.velbin.grantd cannot be applied: Operation not permitted\n");
    EXPECT_EQ(probe({"init"}), "sandbox_init=0 errno=0 error=\n");
}

TEST_F(SandboxCheckProcessTest, TheTemporaryDirectoryIsTheUsersWithTheSuffix) {
    // The count includes the terminating null: 14 characters of directory, 17 of suffix and a
    // closing slash make 32, plus 1 is 33. A missing trailing slash in TMPDIR is added, hence 15
    // in the next check.
    EXPECT_EQ(probe({"tempdir", "com.velbin.grantd"}, {"TMPDIR=/var/tmp/user/"}),
              "confstr=33 /var/tmp/user/com.velbin.grantd/\n");
    EXPECT_EQ(probe({"tempdir"}, {"TMPDIR=/var/tmp/user"}), "confstr=15 /var/tmp/user/\n");
    EXPECT_EQ(probe({"tempdir", "../escape"}, {"TMPDIR=/var/tmp/user"}), "suffix refused errno=22\n");
    // An empty TMPDIR counts as unset and falls back to the device's /private/tmp, so the expected
    // length depends on where the device root lies.
    EXPECT_EQ(probe({"tempdir", "x"}, {"TMPDIR="}),
              "confstr=" + std::to_string(device_.hostPath("/private/tmp/x/").size() + 1) + " " +
                  device_.hostPath("/private/tmp/x/") + "\n");
}

} // namespace
