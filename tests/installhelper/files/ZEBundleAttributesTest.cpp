#include <gtest/gtest.h>

#include <sys/xattr.h>

#include "installhelper/utilities/ZEErrors.h"
#include "tests/installhelper/ZEFileFixture.h"

using platform::Error;

namespace {

class ZEBundleAttributesTest : public installhelpertest::ZEFileFixture {
protected:
    void SetUp() override {
        ZEFileFixture::SetUp();
        if (!userXattrsSupported())
            GTEST_SKIP() << "no user xattrs";
        makeDirectory("/var/x/App.app");
        bundle_ = url("/var/x/App.app", true);
    }
    void setRaw(const char* name, const std::string& value) {
        ASSERT_EQ(::lsetxattr(bundle_.path().c_str(), name, value.data(), value.size(), 0), 0);
    }
    installhelper::FileURL bundle_;
};

TEST_F(ZEBundleAttributesTest, Placeholder) {
    EXPECT_FALSE(manager().bundleAtURLIsPlaceholder(bundle_));
    setRaw(installhelper::kZEPlaceholderAttribute, "ab");
    EXPECT_FALSE(manager().bundleAtURLIsPlaceholder(bundle_));
    setRaw(installhelper::kZEPlaceholderAttribute, "abcd");
    EXPECT_TRUE(manager().bundleAtURLIsPlaceholder(bundle_));
}

TEST_F(ZEBundleAttributesTest, InstallType) {
    Error error;
    EXPECT_EQ(manager().installTypeForBundle(bundle_, &error), 0u);
    ASSERT_TRUE(manager().setInstallType(0x0102030405060708ull, bundle_, &error));
    char raw[8];
    ASSERT_EQ(::lgetxattr(bundle_.path().c_str(), installhelper::kZEInstallTypeAttribute, raw, 8), 8);
    EXPECT_EQ(raw[0], 0x08); // little-endian
    EXPECT_EQ(manager().installTypeForBundle(bundle_, &error), 0x0102030405060708ull);
    setRaw(installhelper::kZEInstallTypeAttribute, "abc");
    EXPECT_FALSE(manager().installTypeForBundle(bundle_, &error));
    EXPECT_EQ(error.code(), 4);
    setRaw(installhelper::kZEInstallTypeAttribute, "123456789");
    EXPECT_FALSE(manager().installTypeForBundle(bundle_, &error));
    EXPECT_EQ(error.code(), 4);
    EXPECT_FALSE(manager().setInstallType(1, url("/var/x/none"), &error));
    EXPECT_EQ(error.code(), 4);
    ASSERT_TRUE(error.underlyingError());
    EXPECT_EQ(error.underlyingError()->code(), ENOENT);
}

TEST_F(ZEBundleAttributesTest, UniqueInstallID) {
    Error error;
    EXPECT_FALSE(manager().uniqueInstallIDForBundle(bundle_, &error));
    EXPECT_EQ(error.domain(), platform::kPOSIXErrorDomain);
    EXPECT_EQ(error.code(), ENODATA);
    for (const auto& refused : {std::optional<std::string>(), std::optional<std::string>("")}) {
        EXPECT_FALSE(manager().setUniqueInstallID(refused, bundle_, &error));
        EXPECT_EQ(error.domain(), ZEInstallerErrorDomain);
        EXPECT_EQ(error.code(), 4);
    }
    ASSERT_TRUE(manager().setUniqueInstallID(std::string("4F1C-id"), bundle_, &error));
    char raw[16];
    EXPECT_EQ(::lgetxattr(bundle_.path().c_str(), installhelper::kZEUniqueInstallIDAttribute, raw,
                          sizeof raw),
              7); // no terminator
    EXPECT_EQ(manager().uniqueInstallIDForBundle(bundle_, &error), "4F1C-id");
    setRaw(installhelper::kZEUniqueInstallIDAttribute, "");
    EXPECT_FALSE(manager().uniqueInstallIDForBundle(bundle_, &error));
    EXPECT_EQ(error.code(), 4);
}

TEST_F(ZEBundleAttributesTest, AttributesOfALinkAreNeverFollowed) {
    ASSERT_EQ(::symlink("App.app", device("/var/x/Link.app").c_str()), 0);
    Error error;
    EXPECT_FALSE(manager().setInstallType(3, url("/var/x/Link.app"), &error));
    EXPECT_EQ(manager().installTypeForBundle(bundle_, &error), 0u);
}

class ZEDiskUsageTest : public installhelpertest::ZEFileFixture {};

// Directories themselves add nothing: only what is not a directory counts.
TEST_F(ZEDiskUsageTest, HardLinksCountOnceAndEmptyDirectoriesNothing) {
    makeDirectory("/var/x/tree/a");
    makeDirectory("/var/x/tree/empty");
    writeFile("/var/x/tree/a/f", std::string(10000, 'x'));
    writeFile("/var/x/tree/g", std::string(5000, 'y'));
    uint64_t f = uint64_t(status("/var/x/tree/a/f").st_blocks) * 512;
    uint64_t g = uint64_t(status("/var/x/tree/g").st_blocks) * 512;
    EXPECT_EQ(manager().diskUsageForURL(url("/var/x/tree")), f + g);
    ASSERT_EQ(::link(device("/var/x/tree/a/f").c_str(), device("/var/x/tree/f2").c_str()), 0);
    EXPECT_EQ(manager().diskUsageForURL(url("/var/x/tree")), f + g);
    EXPECT_EQ(manager().diskUsageForURL(url("/var/x/none")), 0u);
    EXPECT_EQ(manager().diskUsageForURL(installhelper::FileURL()), 0u);
}

} // namespace
