#pragma once

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "installhelper/files/ZEFileManager.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/fs/MakePath.h"
#include "platform/simkernel/server/SimKernelServer.h"
#include "tests/support/TempDir.h"

namespace installhelpertest {

// A fresh device root under a long directory name (paths near the limits real roots reach),
// with /var and /tmp linked into /private as on the watch, and its kernel served in this
// process (class changes ask it; tests arm faults in it).
class ZEFileFixture : public ::testing::Test {
protected:
    void SetUp() override {
        hostRoot_ = dir_.path() + "/" + std::string(120, 'r');
        ASSERT_TRUE(platform::createFreshDeviceRoot(hostRoot_));
        platform::setDeviceRoot(hostRoot_);
        ASSERT_EQ(platform::fs::mkpath_np(device("/private/var/x").c_str(), 0755), 0);
        auto kernel = platform::simkernel::SimKernelServer::start();
        ASSERT_TRUE(kernel.ok()) << kernel.error().description();
        kernel_ = *kernel;
    }
    void TearDown() override {
        if (kernel_)
            kernel_->stop();
    }

    // Host path of a device path.
    std::string device(const std::string& devicePath) const {
        return hostRoot_ + devicePath;
    }
    installhelper::FileURL url(const std::string& devicePath, bool isDirectory = false) const {
        return installhelper::FileURL::fileURLWithPath(device(devicePath), isDirectory);
    }
    void writeFile(const std::string& devicePath, const std::string& text = "data") const {
        std::ofstream(device(devicePath), std::ios::binary) << text;
    }
    void makeDirectory(const std::string& devicePath) const {
        int made = platform::fs::mkpath_np(device(devicePath).c_str(), 0755);
        ASSERT_TRUE(made == 0 || made == EEXIST) << devicePath;
    }
    bool exists(const std::string& devicePath) const {
        struct stat st {};
        return ::lstat(device(devicePath).c_str(), &st) == 0;
    }
    struct stat status(const std::string& devicePath) const {
        struct stat st {};
        EXPECT_EQ(::lstat(device(devicePath).c_str(), &st), 0) << devicePath;
        return st;
    }
    bool userXattrsSupported() const {
        std::string path = device("/private/var");
        if (::setxattr(path.c_str(), "user.velbin.probe", "1", 1, 0) != 0)
            return false;
        ::removexattr(path.c_str(), "user.velbin.probe");
        return true;
    }

    installhelper::ZEFileManager& manager() const {
        return installhelper::ZEFileManager::defaultManager();
    }

    testsupport::TempDir dir_{"zefiles"};
    std::string hostRoot_;
    std::shared_ptr<platform::simkernel::SimKernelServer> kernel_;
};

} // namespace installhelpertest
