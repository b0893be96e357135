#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/TempDir.h"

// A fresh restored root per test, and $VELBIN_USER unset for its length.
class PreferencesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* user = std::getenv("VELBIN_USER"))
            savedUser_ = user;
        ::unsetenv("VELBIN_USER");
        ASSERT_TRUE(platform::createFreshDeviceRoot(root));
        platform::setDeviceRoot(root);
    }
    void TearDown() override {
        if (savedUser_)
            ::setenv("VELBIN_USER", savedUser_->c_str(), 1);
        else
            ::unsetenv("VELBIN_USER");
    }

    // The file as another process would find it: straight from disk.
    platform::Dictionary onDisk(const std::string& hostPath) const {
        auto value = platform::readPropertyListFile(hostPath);
        return value && value->isDictionary() ? value->asDictionary() : platform::Dictionary{};
    }
    std::string mobileFile(const std::string& domain) const {
        return root + "/private/var/mobile/Library/Preferences/" + domain + ".plist";
    }

    testsupport::TempDir dir{"prefs"};
    std::string root = dir.path() + "/watch";

private:
    std::optional<std::string> savedUser_;
};
