/*
 * Checks process lookup by name, identifier and pid against a running fixture, the test process
 * itself and pids that name no process. A last test covers the internal-build answer and the
 * logging folder.
 */
#include "platform/mediaservices/JTRProcess.h"

#include "platform/devinfo/DeviceInformation.h"
#include "platform/mediaservices/JTRDeviceOS.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The fixture's file name is longer than the 15 characters a process name keeps.
constexpr const char* kFixtureName = "mediaservices_sleeper_fixture";
constexpr const char* kFixtureIdentifier = "com.velbin.test.mediaservices-sleeper";

TEST(JTRProcessProcess, ARunningFixtureIsFoundByNameAndIdentifierAndAFinishedOneIsNot) {
    testsupport::Device device;
    auto started = testsupport::Process::start(device.launch({MEDIASERVICES_SLEEPER_FIXTURE}));
    ASSERT_TRUE(started.ok());
    auto fixture = std::move(*started);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // The kept name is "mediaservices_s". The wait is needed because a new process can still
        // carry its parent's name until it has started its own program.
        return JTRProcessNameForPID(fixture->pid()) == std::string(kFixtureName).substr(0, 15);
    }));

    EXPECT_TRUE(JTRProcessIsRunning(kFixtureName));
    EXPECT_TRUE(JTRProcessIsRunning(std::string(kFixtureName).substr(0, 15)));
    EXPECT_TRUE(JTRProcessIsRunning(kFixtureIdentifier));
    // These are mere prefixes. The first shares its opening 15 characters with the kept name, so
    // comparing truncated names alone would wrongly match it.
    EXPECT_FALSE(JTRProcessIsRunning("mediaservices_sleeper"));
    EXPECT_FALSE(JTRProcessIsRunning("com.velbin.test.mediaservices"));

    // The pid is noted before stop() so that it can still be looked up afterwards.
    const pid_t pid = fixture->pid();
    fixture->stop();
    EXPECT_FALSE(JTRProcessIsRunning(kFixtureName));
    EXPECT_FALSE(JTRProcessIsRunning(kFixtureIdentifier));
    EXPECT_EQ(JTRProcessNameForPID(pid), std::nullopt);
}

TEST(JTRProcess, NamesOfThisProcessAndOfNone) {
    // The test program's own name is cut to 15 characters as well.
    EXPECT_EQ(JTRProcessNameForPID(::getpid()), std::string("mediaservices_t"));
    EXPECT_EQ(JTRProcessNameForPID(0), std::nullopt);
    EXPECT_EQ(JTRProcessNameForPID(-1), std::nullopt);
    EXPECT_FALSE(JTRProcessIsRunning(""));
}

TEST(JTRDeviceOS, TheInternalBuildAnswerAndTheLoggingFolder) {
    platform::devinfo::setAnswerForTesting("InternalBuild", true);
    EXPECT_TRUE(JTRDeviceOSIsInternalInstall());
    platform::devinfo::setAnswerForTesting("InternalBuild", false);
    EXPECT_FALSE(JTRDeviceOSIsInternalInstall());
    EXPECT_EQ(JTRMediaLoggingDirectory(), "/private/var/mobile/Library/Logs/Songvault");
}

} // namespace
