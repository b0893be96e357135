// What `watch restore` leaves on a device root besides its keybag: the trust data the
// code-signing policy library reads.
#include "platform/foundation/DevicePath.h"
#include "platform/jqv/TrustStore.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WatchRestoreTest, TheRestoredRootTrustsTheBuildsPlatformRoot) {
    testsupport::Device device({.withKernel = true});
    ASSERT_TRUE(device.start().ok());
    auto restore = device.run(testsupport::builtProgram("tools/watch/watch"),
                              {"restore", device.root()});
    ASSERT_EQ(restore.exitCode, 0) << restore.out << restore.err;

    const std::string installed = contents(device.hostPath(platform::jqv::kPlatformRootDevicePath));
    ASSERT_FALSE(installed.empty());
    EXPECT_EQ(installed, contents(WATCH_PLATFORM_ROOT));

    platform::setDeviceRoot(device.root());
    auto root = platform::jqv::platformRootCertificate();
    EXPECT_TRUE(root.ok()) << root.error().description();
}

} // namespace
