#include "keybag/front/LVPropertyListFiles.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/fs/ProtectionClass.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lockvaultd {
namespace {

class PropertyListFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::createFreshDeviceRoot(dir_.file("root")).ok());
        platform::setDeviceRoot(dir_.file("root"));
    }
    std::string host(const std::string& devicePath) { return platform::DevicePath(devicePath); }

    testsupport::TempDir dir_{"lvplist"};
};

TEST_F(PropertyListFilesTest, StoreWritesClassDWithMode0644ReplacingTheOldFile) {
    const std::string path = "/private/var/keybags/usersession.kb";
    platform::Dictionary big{{"blob", platform::Value(platform::Data(4096, 0x33))}};
    ASSERT_EQ(store_binary_dict(big, path), 0);
    mode_t old = ::umask(077);
    platform::Dictionary small{{"n", platform::Value(int64_t(1))}};
    EXPECT_EQ(store_binary_dict(small, path), 0);
    ::umask(old);

    struct stat st {};
    ASSERT_EQ(::stat(host(path).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    int fd = ::open(host(path).c_str(), O_RDONLY);
    int32_t protectionClass = -1;
    ASSERT_EQ(platform::fs::getProtectionClass(fd, &protectionClass), 0);
    ::close(fd);
    EXPECT_EQ(protectionClass, platform::fs::kProtectionClassD);
    auto loaded = load_binary_dict(path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, small);
    EXPECT_NE(::access(host(path + ".tmp").c_str(), F_OK), 0) << "no temporary file stays";
}

TEST_F(PropertyListFilesTest, ATornTemporaryFileFromACrashNeitherHidesNorBlocksTheFile) {
    const std::string path = "/private/var/keybags/nextsession.kb";
    platform::Dictionary first{{"BLOBLEN", platform::Value(int64_t(32))}};
    ASSERT_EQ(store_binary_dict(first, path), 0);
    std::ofstream(host(path + ".tmp")) << "bplist00 torn";
    EXPECT_EQ(load_binary_dict(path), first);
    platform::Dictionary second{{"BLOBLEN", platform::Value(int64_t(64))}};
    EXPECT_EQ(store_binary_dict(second, path), 0);
    EXPECT_EQ(load_binary_dict(path), second);
}

TEST_F(PropertyListFilesTest, FailuresAnswerMinusOneOrNone) {
    EXPECT_EQ(store_binary_dict({}, "/private/var/no/such/dir/file.kb"), -1);
    EXPECT_FALSE(load_binary_dict("/private/var/keybags/missing.kb").has_value());
    std::ofstream(host("/private/var/keybags/junk.kb")) << "not a property list";
    EXPECT_FALSE(load_binary_dict("/private/var/keybags/junk.kb").has_value());
    auto array = create_binary_plist_data(platform::Value(platform::Array{platform::Value(1)}));
    ASSERT_TRUE(array.has_value());
    std::ofstream(host("/private/var/keybags/array.kb"), std::ios::binary)
        .write(reinterpret_cast<const char*>(array->data()), std::streamsize(array->size()));
    EXPECT_FALSE(load_binary_dict("/private/var/keybags/array.kb").has_value())
        << "not a dictionary";
    EXPECT_TRUE(convertBinaryToObject(array->data(), array->size()).has_value());
    EXPECT_FALSE(convertBinaryToObject(nullptr, 0).has_value());
}

} // namespace
} // namespace lockvaultd
