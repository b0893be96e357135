/*
 * Runs a small client program on a scratch device and compares what it prints while the Hearthcast
 * module is absent, installed and removed again. A last test clears the caches from one process
 * while a second one listens for the notification. Paths such as kCaches are device paths, and
 * hostPath turns them into places the test can touch.
 */
#include "platform/hearthcast/HZInstall.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using testsupport::Device;

constexpr const char* kCaches = "/private/var/mobile/Library/Caches/Hearthcast";

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lays out two cache folders, one with a nested Artwork folder so that clearing has to go deeper
// than one level, and a plain file beside them that is not a cache.
void makeCaches(const Device& device) {
    fs::create_directories(device.hostPath(std::string(kCaches) + "/Living Room/Artwork"));
    std::ofstream(device.hostPath(std::string(kCaches) + "/Living Room/Artwork/1.jpg")) << "jpeg";
    std::ofstream(device.hostPath(std::string(kCaches) + "/Living Room/library.qtap")) << "qtap";
    fs::create_directories(device.hostPath(std::string(kCaches) + "/Den"));
    std::ofstream(device.hostPath(std::string(kCaches) + "/Den/library.qtap")) << "qtap";
    std::ofstream(device.hostPath(std::string(kCaches) + "/stray file")) << "not a cache";
}

// The output is compared whole, so order matters: Den is listed before Living Room although it is
// created later, and the stray file is not listed.
const std::string kPresent = "exists=1\n"
                             "notification=com.velbin.hearthcast.caches-cleared\n"
                             "root=/private/var/mobile/Library/Caches/Hearthcast\n"
                             "cache=/private/var/mobile/Library/Caches/Hearthcast/Den\n"
                             "cache=/private/var/mobile/Library/Caches/Hearthcast/Living Room\n"
                             "missing=0\n";
const std::string kAbsent = "exists=0\nnotification=(none)\nroot=(none)\nmissing=0\n";

TEST(HearthcastProcess, ClientsFindTheModuleWhileItIsThereAndNothingOnceRemoved) {
    Device device;
    // The caches exist from the start, so the absent answers before and after come from the
    // module's absence and not from empty folders.
    makeCaches(device);
    EXPECT_EQ(device.run(MEDIASERVICES_HEARTHCAST_CLIENT).out, kAbsent);
    ASSERT_TRUE(platform::hearthcast::installHearthcast(device.root()).ok());
    Device::RunResult present = device.run(MEDIASERVICES_HEARTHCAST_CLIENT);
    EXPECT_EQ(present.exitCode, 0) << present.err;
    EXPECT_EQ(present.out, kPresent);
    // Only the library file goes; the caches stay where they are.
    fs::remove(device.hostPath(platform::hearthcast::kHearthcastLibraryPath));
    EXPECT_EQ(device.run(MEDIASERVICES_HEARTHCAST_CLIENT).out, kAbsent);
}

TEST(HearthcastProcess, TheRestoreInstallsTheModule) {
    Device device({.restored = true});
    EXPECT_TRUE(fs::exists(device.hostPath(platform::hearthcast::kHearthcastLibraryPath)));
    // Nine characters are exactly the first line with its newline. No caches are made here, so the
    // later lines would differ from kPresent.
    EXPECT_EQ(device.run(MEDIASERVICES_HEARTHCAST_CLIENT).out.substr(0, 9), "exists=1\n");
}

TEST(HearthcastProcess, ClearingEmptiesTheCachesAndAnotherProcessHearsOfIt) {
    Device device;
    ASSERT_TRUE(device.start().ok());
    ASSERT_TRUE(platform::hearthcast::installHearthcast(device.root()).ok());
    makeCaches(device);
    std::string out = device.scratch("listener.out");
    auto launch = device.launch({MEDIASERVICES_HEARTHCAST_CLIENT, "listen"});
    launch.stdoutPath = out;
    auto listener = testsupport::Process::start(launch);
    ASSERT_TRUE(listener.ok());
    // The clearing must wait for this line, since a notification sent before the listener is ready
    // would be missed. Its output goes to a file that can be read while it still runs.
    ASSERT_TRUE(testsupport::waitUntil([&] { return contents(out).ends_with("listening\n"); }));

    Device::RunResult cleared = device.run(testsupport::builtProgram("tools/watch/watch"),
                                           {"hearthcast-clear", device.root()});
    EXPECT_EQ(cleared.exitCode, 0) << cleared.err;
    // The listener is expected to end by itself with 0 once it has heard the notification.
    EXPECT_EQ((*listener)->wait(std::chrono::seconds(10)), 0);
    EXPECT_TRUE(contents(out).ends_with("listening\ncleared\n"));
    // Clearing removes what is inside each cache folder but keeps the folder itself, and leaves
    // the stray file alone.
    for (const char* cache : {"/Den", "/Living Room"}) {
        ASSERT_TRUE(fs::is_directory(device.hostPath(std::string(kCaches) + cache)));
        EXPECT_TRUE(fs::is_empty(device.hostPath(std::string(kCaches) + cache))) << cache;
    }
    EXPECT_TRUE(fs::exists(device.hostPath(std::string(kCaches) + "/stray file")));
}

} // namespace
