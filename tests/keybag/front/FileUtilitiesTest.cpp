#include "keybag/front/LVFileUtilities.h"
#include "platform/fs/ProtectionClass.h"
#include "platform/simkernel/KernelFacilities.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/keybag/support/KeybagKernelTest.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace lockvaultd {
namespace {

class FileUtilitiesTest : public testing::KeybagKernelTest {
protected:
    int32_t classOf(const std::string& devicePath) {
        int fd = ::open(hostPath(devicePath).c_str(), O_RDONLY);
        int32_t c = -1;
        platform::fs::getProtectionClass(fd, &c);
        ::close(fd);
        return c;
    }
};

TEST_F(FileUtilitiesTest, MoveToClassC) {
    std::ofstream(hostPath("/private/var/keybags/file.db")) << "x";
    std::filesystem::create_directories(hostPath("/private/var/keybags/dir"));
    struct Case {
        const char* name;
        const char* path;
        bool directory;
        int expected;
        int32_t classAfter;
    };
    const Case cases[] = {
        {"a file", "/private/var/keybags/file.db", false, 1, platform::fs::kProtectionClassC},
        {"again: already C", "/private/var/keybags/file.db", false, 1,
         platform::fs::kProtectionClassC},
        {"a directory", "/private/var/keybags/dir", true, 1, platform::fs::kProtectionClassC},
        {"missing: nothing to do", "/private/var/keybags/none.db", false, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(move_fileToClassC(c.path, true, c.directory), c.expected);
        if (c.classAfter >= 0) {
            EXPECT_EQ(classOf(c.path), c.classAfter);
        }
    }
}

TEST_F(FileUtilitiesTest, ClassChangeRefusedWhileLockedAnswersZero) {
    // The kernel refuses changes that involve class A or B while the device is locked.
    std::ofstream(hostPath("/private/var/keybags/a.db")) << "x";
    int fd = ::open(hostPath("/private/var/keybags/a.db").c_str(), O_RDONLY);
    ASSERT_EQ(platform::fs::setProtectionClass(fd, platform::fs::kProtectionClassA),
              0);
    ::close(fd);
    installSystemBag();
    ASSERT_TRUE(platform::simkernel::setDeviceLocked(true).ok());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(move_fileToClassC("/private/var/keybags/a.db", true, false), 0);
    EXPECT_EQ(move_fileToClassC("/private/var/keybags/a.db", false, false), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "QLV_INIT: Failed to set class C on file:/private/var/keybags/a.db with error 1\n")
        << "logged only when asked";
}

TEST_F(FileUtilitiesTest, UnmountByFsid) {
    EXPECT_EQ(unmount_by_fsid("/private/var/nothing", 0), -1);
    EXPECT_EQ(unmount_by_fsid("/private/var/", 0), 0);
    EXPECT_EQ(platform::simkernel::mountTable().size(), 1u);
}

} // namespace
} // namespace lockvaultd
