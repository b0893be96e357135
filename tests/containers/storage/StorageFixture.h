/*
 * Gives each storage test a device root of its own in a temporary directory, with a simulated
 * kernel running on it. SetUp goes from the root to the kernel to the shared objects, as each step
 * builds on the one before.
 */
#pragma once

#include "containers/storage/QRVContainerCache.h"
#include "containers/storage/QRVGlobalConfiguration.h"
#include "containers/storage/QRVWhitelist.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/users/UserDatabase.h"
#include "tests/containers/storage/ServedKernel.h"
#include "tests/support/TempDir.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace storagetest {

// A restored device root with its kernel, and fresh shared objects of the storage model.
class StorageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Resolves links in the temporary path, so that paths built from the root are real ones.
        // The result is allocated by realpath and freed here.
        char* real = ::realpath(dir.path().c_str(), nullptr);
        root = std::string(real) + "/watch";
        std::free(real);
        ASSERT_TRUE(platform::createFreshDeviceRoot(root));
        platform::setDeviceRoot(root);
        // File systems without user attributes make the test skip, not fail. A derived SetUp must
        // check IsSkipped() itself.
        if (::setxattr(root.c_str(), "user.velbin.probe", "1", 1, 0) != 0)
            GTEST_SKIP() << "no user extended attributes under " << root;
        ASSERT_TRUE(kernel.start());
        platform::devinfo::resetAnswersForTesting();
        resetSharedObjects();
    }

    void TearDown() override {
        platform::devinfo::resetAnswersForTesting();
        // Also runs after a skipped SetUp; stopping a kernel that was not started does nothing.
        kernel.stop();
    }

    static void resetSharedObjects() {
        crated::QRVGlobalConfiguration::resetSharedInstanceForTesting();
        crated::QRVContainerCache::resetSharedInstanceForTesting();
        crated::QRVWhitelist::resetSharedWhitelistForTesting();
    }

    std::string at(const std::string& devicePath) const { return root + devicePath; }

    static struct stat statOf(const std::string& path) {
        // Zeroed, so a failed lstat yields zeros next to the recorded failure.
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st;
    }

    testsupport::TempDir dir{"storage"};
    std::string root;
    ServedKernel kernel;
};

} // namespace storagetest
