/*
 * Tests the mapping between device paths and host paths under one root folder. SetUp sets the
 * process-wide root first, since DevicePath and devicePathOf use it without being passed it. For
 * normalised paths inside the root the two functions undo each other.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/foundation/DevicePath.h"
#include "tests/support/TempDir.h"

using namespace platform;

namespace {

class DevicePathUnderRoot : public ::testing::Test {
protected:
    void SetUp() override {
        // Set with a trailing slash but compared without one, so that the tests see it dropped.
        setDeviceRoot(dir.path() + "/root/");
        root = dir.path() + "/root";
    }

    testsupport::TempDir dir{"devicepath"};
    std::string root;
};

} // namespace

TEST_F(DevicePathUnderRoot, RootIsNormalisedAndExportedToChildren) {
    EXPECT_EQ(deviceRoot(), root);
    EXPECT_EQ(std::string(std::getenv("VELBIN_ROOT")), root);
}

// A ".." at the top has nowhere to go and is dropped, so "/../../etc/passwd" gives root +
// "/etc/passwd".
TEST_F(DevicePathUnderRoot, PathsResolveBeneathTheRootAndNeverClimbOut) {
    struct Case {
        const char* devicePath;
        const char* beneath;
    } cases[] = {
        {"/private/var/keybags", "/private/var/keybags"},
        {"/", ""},
        {"", ""},
        {"relative/x", "/relative/x"},
        {"/a//b/./c/", "/a/b/c"},
        {"/a/../b", "/b"},
        {"/../../etc/passwd", "/etc/passwd"},
        {"/a/../../..", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.devicePath);
        EXPECT_EQ(DevicePath(c.devicePath), root + c.beneath);
    }
}

// In the results "/" stands for the root itself and the empty string for a path outside it.
TEST_F(DevicePathUnderRoot, HostPathsMapBackOnlyFromInsideTheRoot) {
    struct Case {
        std::string hostPath;
        std::string devicePath;
    } cases[] = {
        {root + "/private/var/x", "/private/var/x"},
        {root, "/"},
        {root + "/a/../b", "/b"},
        {root + "sibling/x", ""}, // shares the root's prefix, yet lies outside
        {"/elsewhere", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hostPath);
        EXPECT_EQ(devicePathOf(c.hostPath), c.devicePath);
    }
}
