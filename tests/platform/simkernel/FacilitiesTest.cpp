#include "platform/simkernel/KernelFacilities.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/platform/simkernel/SimKernelTestSupport.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace sk = platform::simkernel;
using platform::Data;
using simkerneltest::SimKernelTest;

namespace {

class FacilitiesTest : public SimKernelTest {};

TEST_F(FacilitiesTest, BootArguments) {
    char buffer[1024];
    size_t length = sizeof(buffer);
    ASSERT_EQ(sk::sysctlByName("kern.bootargs", buffer, &length, nullptr, 0), 0);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(buffer[0], '\0');

    ASSERT_TRUE(sk::setBootArguments("-v keybag_initlog bubblelaunch_delay=0").ok());
    bootDevice(); // boot arguments are the firmware's: they survive
    length = sizeof(buffer);
    ASSERT_EQ(sk::sysctlByName("kern.bootargs", buffer, &length, nullptr, 0), 0);
    EXPECT_STREQ(buffer, "-v keybag_initlog bubblelaunch_delay=0");

    char small[4];
    length = sizeof(small);
    EXPECT_EQ(sk::sysctlByName("kern.bootargs", small, &length, nullptr, 0), -1);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(sk::sysctlByName("kern.bootargs", nullptr, nullptr, "x", 1), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(sk::sysctlByName("kern.nosuch", buffer, &length, nullptr, 0), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(sk::setBootArguments(std::string(1024, 'x')).ok());
}

TEST_F(FacilitiesTest, BackgroundNetworkKnob) {
    int32_t value = 3;
    ASSERT_EQ(sk::sysctlByName("net.inet.tcp.recvbg", nullptr, nullptr, &value, sizeof(value)), 0);
    int32_t read = 0;
    size_t length = sizeof(read);
    ASSERT_EQ(sk::sysctlByName("net.inet.tcp.recvbg", &read, &length, nullptr, 0), 0);
    EXPECT_EQ(read, 3);
    EXPECT_EQ(sk::sysctlByName("net.inet.tcp.recvbg", nullptr, nullptr, &value, 2), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(FacilitiesTest, FileSystemOfAPath) {
    struct Case {
        const char* path;
        const char* mountedFrom;
        const char* mountOn;
        bool contentProtect;
    };
    const Case cases[] = {
        {"/private/var", "/dev/disk0s1s2", "/private/var", true},
        {"/private/var/", "/dev/disk0s1s2", "/private/var", true},
        {"/var/keybags/not-yet-there", "/dev/disk0s1s2", "/private/var", true},
        {"/private/variant", "/dev/disk0s1s1", "/", false},
        {"/System/Library", "/dev/disk0s1s1", "/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        sk::FileSystemStatus status;
        ASSERT_EQ(sk::statFileSystem(c.path, &status), 0);
        EXPECT_EQ(status.mountedFrom, c.mountedFrom);
        EXPECT_EQ(status.mountOnName, c.mountOn);
        EXPECT_EQ(status.typeName, "stratafs");
        EXPECT_EQ((status.flags & sk::kMountFlagContentProtect) != 0, c.contentProtect);
    }
    sk::FileSystemStatus status;
    ASSERT_EQ(sk::statFileSystem(root() + "/private/var/keybags", &status), 0) << "a host path";
    EXPECT_EQ(status.mountOnName, "/private/var");
}

TEST_F(FacilitiesTest, VolumeAttributesAreStableAcrossBoots) {
    sk::VolumeAttributes before;
    ASSERT_EQ(sk::getVolumeAttributes("/private/var/", &before), 0);
    EXPECT_EQ(before.deviceName, "disk0s1s2");
    EXPECT_NE(before.uuid, (std::array<uint8_t, 16>{}));
    bootDevice();
    sk::VolumeAttributes after;
    ASSERT_EQ(sk::getVolumeAttributes("/var", &after), 0);
    EXPECT_EQ(after.uuid, before.uuid);
}

TEST_F(FacilitiesTest, VolumePayload) {
    size_t length = 0;
    EXPECT_EQ(sk::StratafsVolumePayloadGet("disk0s1s2", nullptr, &length),
              sk::kVolumePayloadMissing);
    Data cookie(32, 0x5A);
    ASSERT_EQ(sk::StratafsVolumePayloadSet("/dev/disk0s1s2", 0, cookie.data(), cookie.size()), 0);
    bootDevice();
    ASSERT_EQ(sk::StratafsVolumePayloadGet("disk0s1s2", nullptr, &length), 0);
    EXPECT_EQ(length, 32u);
    Data read(length);
    ASSERT_EQ(sk::StratafsVolumePayloadGet("disk0s1s2", read.data(), &length), 0);
    EXPECT_EQ(read, cookie);
    length = 8;
    EXPECT_EQ(sk::StratafsVolumePayloadGet("disk0s1s2", read.data(), &length), ERANGE);
    EXPECT_EQ(sk::StratafsVolumePayloadGet("disk9", nullptr, &length), ENOENT);
}

TEST_F(FacilitiesTest, UnmountByFsid) {
    sk::FileSystemStatus data, system;
    ASSERT_EQ(sk::statFileSystem("/private/var", &data), 0);
    ASSERT_EQ(sk::statFileSystem("/", &system), 0);
    EXPECT_EQ(sk::unmountByFsid(system.fsid, 0), -1);
    EXPECT_EQ(errno, EBUSY);
    ASSERT_EQ(sk::unmountByFsid(data.fsid, sk::kUnmountForce), 0);
    EXPECT_EQ(sk::mountTable().size(), 1u);
    EXPECT_EQ(sk::unmountByFsid(data.fsid, 0), -1);
    EXPECT_EQ(errno, ENOENT);
    bootDevice();
    EXPECT_EQ(sk::mountTable().size(), 2u);
}

TEST_F(FacilitiesTest, MultiuserWord) {
    uint32_t flags = 1;
    ASSERT_EQ(sk::hostGetMultiuserConfigFlags(&flags), 0u);
    EXPECT_EQ(flags, 0u);
    ASSERT_EQ(sk::hostSetMultiuserConfigFlags(sk::kMultiuserModeFlag | 501), 0u);
    ASSERT_EQ(sk::hostGetMultiuserConfigFlags(&flags), 0u);
    EXPECT_EQ(flags, 0x800001F5u);
    EXPECT_EQ(sk::hostGetMultiuserConfigFlags(nullptr), 0xE00002C2u); // kDKReturnBadArgument
}

TEST_F(FacilitiesTest, RebootIsRecordedAndSurvivesTheBoot) {
    sk::setRebootStopsCallerForTesting(false);
    EXPECT_EQ(sk::reboot(sk::kRebootAutomatic, "kb_load"), 0);
    sk::setRebootStopsCallerForTesting(true);
    bootDevice();
    auto state = sk::dumpState();
    ASSERT_TRUE(state.ok());
    const auto& reboots = state->at("reboots").asArray();
    ASSERT_EQ(reboots.size(), 1u);
    EXPECT_EQ(reboots[0].find("reason")->asString(), "kb_load");
    EXPECT_EQ(reboots[0].find("pid")->asInt(), int64_t(::getpid()));
}

TEST_F(FacilitiesTest, RebootStopsTheCaller) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(sk::reboot(sk::kRebootAutomatic, "test"), ::testing::KilledBySignal(SIGKILL), "");
}

TEST_F(FacilitiesTest, ConsoleIsAFileUnderTheRoot) {
    EXPECT_EQ(sk::consolePath(), root() + "/dev/console");
    EXPECT_TRUE(std::filesystem::is_regular_file(sk::consolePath()));
}

TEST_F(FacilitiesTest, UnreachableKernelAnswersErrors) {
    stopKernel();
    uint32_t flags = 0;
    EXPECT_EQ(sk::hostGetMultiuserConfigFlags(&flags), 0xE00002BCu); // kDKReturnError
    EXPECT_EQ(sk::statFileSystem("/private/var", nullptr), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(DKRegistryEntryFromPath(0, kDeviceTreeOptionsPath), 0u);
    EXPECT_FALSE(sk::deviceIsLocked());
    startKernel();
    EXPECT_NE(DKRegistryEntryFromPath(0, kDeviceTreeOptionsPath), 0u);
}

} // namespace
