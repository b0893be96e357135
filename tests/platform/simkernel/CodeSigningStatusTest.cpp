/*
 * Reads the code signing status flags of processes through csops and checks how boot arguments,
 * invalid requests and a stopped kernel affect them. Each test talks to a simulated kernel, and
 * boot arguments take effect on the next query without a restart.
 */
#include "platform/codesign/ProcessStatus.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/platform/simkernel/SimKernelTestSupport.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

namespace cs = platform::codesign;
namespace sk = platform::simkernel;

namespace {

class CodeSigningStatusTest : public simkerneltest::SimKernelTest {
protected:
    static uint32_t status() {
        // Starts with every bit set, so a call that succeeds without writing the flags does not
        // pass for a real answer.
        uint32_t flags = 0xFFFFFFFF;
        EXPECT_EQ(cs::csops(::getpid(), cs::kCsOpsStatus, &flags, sizeof flags), 0);
        return flags;
    }
};

TEST_F(CodeSigningStatusTest, EnforcementIsOnUnlessOurBootArgumentClearsIt) {
    EXPECT_EQ(status(), cs::kCsStatusEnforcement);
    // The argument must match as a whole word: with a leading x it is a different one and leaves
    // enforcement on. Its position among other arguments does not matter.
    struct Case {
        const char* arguments;
        uint32_t flags;
    } cases[] = {
        {"-v velbin_cs_enforcement=0 keybag_initlog", 0},
        {"velbin_cs_enforcement=1", cs::kCsStatusEnforcement},
        {"xvelbin_cs_enforcement=0", cs::kCsStatusEnforcement},
        {"velbin_cs_enforcement=0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        ASSERT_TRUE(sk::setBootArguments(c.arguments).ok());
        EXPECT_EQ(status(), c.flags);
    }
}

TEST_F(CodeSigningStatusTest, AnswersForLiveProcessesAndTheirOperationsOnly) {
    uint32_t flags = 0;
    // Pid 0 is accepted and stands for the calling process.
    EXPECT_EQ(cs::csops(0, cs::kCsOpsStatus, &flags, sizeof flags), 0);
    // The parent is unsigned: enforcement alone.
    flags = 0;
    EXPECT_EQ(cs::csops(::getppid(), cs::kCsOpsStatus, &flags, sizeof flags), 0);
    EXPECT_EQ(flags, cs::kCsStatusEnforcement);
    errno = 0;
    EXPECT_EQ(cs::csops(999999999, cs::kCsOpsStatus, &flags, sizeof flags), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(cs::csops(::getpid(), 7, &flags, sizeof flags), -1);
    EXPECT_EQ(errno, EINVAL);
    // Two bytes cannot hold the four-byte flags, so the size is refused.
    EXPECT_EQ(cs::csops(::getpid(), cs::kCsOpsStatus, &flags, 2), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(CodeSigningStatusTest, AnUnreachableKernelIsAnErrorNotASwitchedOffEnforcement) {
    stopKernel();
    uint32_t flags = 0;
    errno = 0;
    // The flags stay 0 here, which alone would read as enforcement being off; the return value is
    // what tells the two apart.
    EXPECT_EQ(cs::csops(::getpid(), cs::kCsOpsStatus, &flags, sizeof flags), -1);
    EXPECT_EQ(errno, EIO);
}

} // namespace
