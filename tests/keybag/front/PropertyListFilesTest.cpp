/*
 * Checks that property list files survive a store and load round trip, and that each failure is
 * reported in its own way. Stores go to device paths, which host() maps into the test's device
 * root, so a test can also look at the file directly with stat, open or a plain stream. Damaged
 * input is written past store_binary_dict with std::ofstream and then read back through
 * load_binary_dict. The last test reads the early-boot log as well, to see at which step a load
 * gave up.
 */
#include "keybag/front/LVLog.h"
#include "keybag/front/LVPropertyListFiles.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/fs/ProtectionClass.h"
#include "tests/keybag/support/KeybagKernelTest.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace lockvaultd {
namespace {

// The class of a stored file is set through the kernel, served in this process.
class PropertyListFilesTest : public testing::KeybagKernelTest {
protected:
    std::string host(const std::string& devicePath) { return platform::DevicePath(devicePath); }

    testsupport::TempDir dir_{"lvplist"};
};

TEST_F(PropertyListFilesTest, StoreWritesClassDWithMode0644ReplacingTheOldFile) {
    const std::string path = "/private/var/keybags/usersession.kb";
    // The first dictionary is much larger than the second, so old bytes left behind an in-place
    // overwrite would show up in the reload.
    platform::Dictionary big{{"blob", platform::Value(platform::Data(4096, 0x33))}};
    ASSERT_EQ(store_binary_dict(big, path), 0);
    // Under this umask a plain create with 0644 would end as 0600, so the test passes only if the
    // store sets the mode regardless of the umask.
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
    // Stands for a crash in the middle of writing the temporary file. A load must still answer the
    // first dictionary, and the next store must get past the leftover.
    std::ofstream(host(path + ".tmp")) << "bplist00 torn";
    EXPECT_EQ(load_binary_dict(path), first);
    platform::Dictionary second{{"BLOBLEN", platform::Value(int64_t(64))}};
    EXPECT_EQ(store_binary_dict(second, path), 0);
    EXPECT_EQ(load_binary_dict(path), second);
}

TEST_F(PropertyListFilesTest, FailuresAnswerMinusOneOrNone) {
    // The store does not create missing parent directories.
    EXPECT_EQ(store_binary_dict({}, "/private/var/no/such/dir/file.kb"), -1);
    EXPECT_FALSE(load_binary_dict("/private/var/keybags/missing.kb").has_value());
    std::ofstream(host("/private/var/keybags/junk.kb")) << "not a property list";
    EXPECT_FALSE(load_binary_dict("/private/var/keybags/junk.kb").has_value());
    // A well-formed binary list whose root is an array: the bytes parse, as convertBinaryToObject
    // shows below, so load_binary_dict can only be refusing the type of the root.
    auto array = create_binary_plist_data(platform::Value(platform::Array{platform::Value(1)}));
    ASSERT_TRUE(array.has_value());
    std::ofstream(host("/private/var/keybags/array.kb"), std::ios::binary)
        .write(reinterpret_cast<const char*>(array->data()), std::streamsize(array->size()));
    EXPECT_FALSE(load_binary_dict("/private/var/keybags/array.kb").has_value())
        << "not a dictionary";
    EXPECT_TRUE(convertBinaryToObject(array->data(), array->size()).has_value());
    EXPECT_FALSE(convertBinaryToObject(nullptr, 0).has_value());
}

// Each way the bytes can fail to become a dictionary has its own line in the log.
TEST_F(PropertyListFilesTest, LoadFailuresSayWhereTheParseStopped) {
    const std::string logPath = dir_.file("init.log");
    // O_APPEND matters because the loop truncates the file between cases: each write then lands at
    // the new end, offset 0, instead of behind a gap of zero bytes.
    int fd = ::open(logPath.c_str(), O_RDWR | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(fd, 0);
    lockvaultd_set_early_boot_log(fd);
    auto array = create_binary_plist_data(platform::Value(platform::Array{platform::Value(1)}));
    ASSERT_TRUE(array.has_value());
    struct Case {
        const char* name;
        std::string bytes;
        const char* line;
    };
    // Three stages are told apart: no bytes at all, bytes of no known format, and a recognised
    // format that yields no dictionary. "bplist00 and then nothing" has the right first eight
    // bytes, so it passes the second stage and fails in the third.
    const Case cases[] = {
        {"empty file", "", "Could not create stream from serialized data"},
        {"no property list", "not a property list", "Could not open the stream"},
        {"broken binary", "bplist00 and then nothing", "Could not create dictionary from stream"},
        {"broken markup", "<?xml version=\"1.0\"?><plist><dict>",
         "Could not create dictionary from stream"},
        {"an array", std::string(array->begin(), array->end()),
         "Could not create dictionary from stream"},
    };
    const char* texts[] = {"Could not create stream from serialized data",
                           "Could not open the stream", "Could not create dictionary from stream"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::ftruncate(fd, 0), 0);
        const std::string path = "/private/var/keybags/case.kb";
        std::ofstream(host(path), std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_FALSE(load_binary_dict(path).has_value());
        std::ifstream in(logPath);
        std::stringstream log;
        log << in.rdbuf();
        // Each text must be present exactly when it is the expected one, so a load that logs two
        // of the lines fails as well.
        for (const char* text : texts)
            EXPECT_EQ(log.str().find(text) != std::string::npos, std::string(text) == c.line)
                << text << " in\n" << log.str();
    }
    // The log lets go of the descriptor before it is closed; later lines would otherwise go to a
    // closed or reused number.
    lockvaultd_set_early_boot_log(-1);
    ::close(fd);
}

} // namespace
} // namespace lockvaultd
