/*
 * Checks that a crash message set in a process that then aborts can still be read by its parent,
 * from a file below the device root.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/crashreport/CrashReport.h"
#include "platform/foundation/DevicePath.h"
#include "tests/support/TempDir.h"

extern char* program_invocation_short_name;

namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(CrashReport, MessageSurvivesTheProcessUnderTheDeviceRoot) {
    testsupport::TempDir root("crashreport");
    platform::setDeviceRoot(root.path());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child inherits the device root set before the fork. abort ends it by a signal, so no
    // destructors or exit handlers run that could write the message late.
    if (child == 0) {
        platform::crashreport::setCrashMessage("** report **\nline two");
        std::abort();
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    // The child forked without an exec, so it shares this program's name and only the pid differs.
    std::string path = platform::crashreport::annotationPathForProcess(
        program_invocation_short_name, int(child));
    EXPECT_EQ(path.rfind(root.path() + "/private/var/logs/crashreports/", 0), 0u) << path;
    EXPECT_EQ(fileText(path), "** report **\nline two");
}

} // namespace
