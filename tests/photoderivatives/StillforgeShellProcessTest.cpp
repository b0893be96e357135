// The service shell: started by svcmgr for the first connection, status and terminate, the
// entitlement on every row, the allowed roots, and silent logging.
#include "photoderivatives/SkyshotAllowedRoots.h"
#include "photoderivatives/SkyshotLog.h"
#include "platform/foundation/DevicePath.h"
#include "platform/prefs/Preferences.h"
#include "tests/photoderivatives/StillforgeProcessFixture.h"

#include <chrono>
#include <thread>
#include <unistd.h>

namespace stftest {
namespace {

using StillforgeShellProcessTest = StillforgeProcessFixture;

// A changed pid would betray a restart that the replies alone hide, since a freshly started
// service also answers "status 1". Pid 0 stands for no running process, so the first request is
// what brings the service up.
TEST_F(StillforgeShellProcessTest, StatusRepliesOneAndTheServiceOutlivesSvcmgrsIdleTime) {
    EXPECT_EQ(device.servicePid(stillforge::kSTFServiceLabel), 0);
    EXPECT_EQ(one({"status"}), "status 1");
    const pid_t pid = device.servicePid(stillforge::kSTFServiceLabel);
    ASSERT_GT(pid, 0);
    // svcmgr's own idle time is 30 s, scaled to 0.3 s here.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    EXPECT_EQ(one({"status"}), "status 1");
    EXPECT_EQ(device.servicePid(stillforge::kSTFServiceLabel), pid);
}

TEST_F(StillforgeShellProcessTest, TerminateRepliesBeforeTheProcessEnds) {
    EXPECT_EQ(steps(kAllowed, {"status", "terminate"}),
              (std::vector<std::string>{"status 1", "terminate 1"}));
    // The reply comes while the process is still alive, so checking the pid at once would race
    // with its exit. The loop polls up to 200 times 20 ms, about 4 s, and stops early once the pid
    // reads 0.
    for (int i = 0; i < 200 && device.servicePid(stillforge::kSTFServiceLabel) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(device.servicePid(stillforge::kSTFServiceLabel), 0);
    // The next connection starts it again.
    EXPECT_EQ(one({"status"}), "status 1");
}

TEST_F(StillforgeShellProcessTest, AnUnentitledClientIsRefusedEveryRequest) {
    // Five arguments make three requests, because resize takes the two URLs after it. That is why
    // three lines are expected.
    auto lines = steps(
        kPlain, {"status", "terminate", "resize", url("DCIM/photo.JPG"), url("DCIM/out.jpg")});
    ASSERT_EQ(lines.size(), 3u);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test; the rest of the line is left open.
    EXPECT_EQ(lines[0].rfind("failed ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("failed ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("error ", 0), 0u) << lines[2];
    // The error line alone would not show that the resize had no effect, so the destination is
    // checked on disk too.
    EXPECT_FALSE(std::filesystem::exists(media("DCIM/out.jpg")));
    // Still serving the entitled.
    EXPECT_EQ(one({"status"}), "status 1");
}

TEST_F(StillforgeShellProcessTest, TwoConnectionsEachGetAGeneratorOfTheirOwn) {
    EXPECT_EQ(one({"status"}), "status 1");
    EXPECT_EQ(one({"status"}), "status 1");
    // Two requests over two connections must log two starts; a generator shared between them would
    // log one.
    EXPECT_EQ(count(serviceLog(), "Started SkyshotDerivativeGenerator"), 2u) << serviceLog();
}

TEST_F(StillforgeShellProcessTest, SilentLoggingWritesNothingAndChangesNothingElse) {
    // The device root has to be set before the preference is written, so that the value lands on
    // the fixture's device. Both come before the first request, which starts the service.
    platform::setDeviceRoot(device.root());
    platform::prefs::setAppValue(stillforge::SkyshotLog::kSilentLoggingKey, platform::Value(true),
                                 stillforge::SkyshotLog::kPreferencesDomain,
                                 platform::prefs::kMobileUser);
    ASSERT_TRUE(platform::prefs::appSynchronize(stillforge::SkyshotLog::kPreferencesDomain,
                                                platform::prefs::kMobileUser));
    EXPECT_EQ(one({"resize", url("DCIM/photo.JPG"), url("DCIM/small.jpg"),
                   "SkyshotServicesOptionMaximumPixelCountKey=int:3000000"}),
              "resized " + url("DCIM/small.jpg"));
    // 2000 times 1500 is exactly the 3,000,000 pixels allowed, so the limit itself is still
    // permitted.
    EXPECT_EQ(sizeOf("DCIM/small.jpg"), "2000x1500");
    EXPECT_EQ(count(serviceLog(), "skyshotservices"), 0u) << serviceLog();
}

// Inputs that are not reachable beneath the media folder read as missing (0); such
// destinations are write failures (2), and nothing is written through them.
TEST_F(StillforgeShellProcessTest, RequestsStayBeneathTheAllowedRootsWithoutFollowingLinks) {
    // A real image is placed outside the root, so an answer of "missing" for it cannot come from
    // the file being absent.
    const std::string outside = host("/private/var/mobile/Library/secret.jpg");
    std::filesystem::create_directories(std::filesystem::path(outside).parent_path());
    std::filesystem::copy_file(media("DCIM/small.png"), outside);
    // Two kinds of link are covered: one as the last part of a path, and below it a linked folder
    // in the middle of one.
    std::filesystem::create_symlink(outside, media("DCIM/link.jpg"));
    std::filesystem::create_symlink(std::filesystem::path(outside).parent_path(), media("Linked"));
    std::filesystem::create_directories(media("Folder"));
    // The destination cases all use this valid input, so a failure there can come only from the
    // destination.
    const std::string ok = url("DCIM/photo.JPG");
    // The inputs include a path with ".." that would still end inside the media folder, a bare
    // path without a scheme and a URL with another scheme. Each is refused although the photo it
    // points at exists.
    struct Case {
        std::string input, destination, expected;
    } cases[] = {
        {"file:///private/var/mobile/Library/secret.jpg", url("DCIM/a.jpg"), "0"},
        {url("DCIM/link.jpg"), url("DCIM/b.jpg"), "0"},
        {url("Linked/secret.jpg"), url("DCIM/c.jpg"), "0"},
        {url("DCIM/../DCIM/photo.JPG"), url("DCIM/d.jpg"), "0"},
        {std::string(kMedia) + "/DCIM/photo.JPG", url("DCIM/e.jpg"), "0"},
        {"http://host" + std::string(kMedia) + "/DCIM/photo.JPG", url("DCIM/f.jpg"), "0"},
        {ok, "file:///private/var/mobile/Library/out.jpg", "2"},
        {ok, url("DCIM/link.jpg"), "2"},
        {ok, url("Linked/out.jpg"), "2"},
        {ok, url("Folder"), "2"},
        {ok, url("../Library/out.jpg"), "2"},
    };
    // Taken before the loop and compared after it, to notice an image written through either link
    // onto the outside file.
    const auto before = std::filesystem::file_size(outside);
    for (const auto& c : cases) {
        // This limit is a tenth of the one that gave 2000x1500 above, so the photo would have to
        // be scaled down and written anew if a request got through.
        const std::string line = one({"resize", c.input, c.destination,
                                      "SkyshotServicesOptionMaximumPixelCountKey=int:300000"});
        // The space after the code is part of the prefix, so an expected "2" does not match a code
        // such as 20.
        EXPECT_EQ(line.rfind("error SkyshotServicesErrorDomain " + c.expected + " ", 0), 0u)
            << c.input << " -> " << c.destination << ": " << line;
    }
    EXPECT_EQ(std::filesystem::file_size(outside), before);
    EXPECT_FALSE(std::filesystem::exists(host("/private/var/mobile/Library/out.jpg")));
    // The link must survive as a link: the refused request may neither write through it nor
    // replace it with a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(media("DCIM/link.jpg")));
    EXPECT_EQ(one({"status"}), "status 1");
}

// A second allowed root serves as well, but a file that needs no change is not hard-linked
// from one tree into another: it is written anew.
TEST_F(StillforgeShellProcessTest, HardLinksStayWithinOneAllowedTree) {
    platform::setDeviceRoot(device.root());
    platform::prefs::setAppValue(
        stillforge::SkyshotAllowedRoots::kAllowedRootsKey,
        platform::Value(platform::Array{platform::Value("/private/var/mobile/Media/"),
                                        platform::Value("/private/var/mobile/Shared/")}),
        stillforge::SkyshotAllowedRoots::kPreferencesDomain, platform::prefs::kMobileUser);
    // The roots must be stored before the first request starts the service, as with the logging
    // preference above.
    ASSERT_TRUE(platform::prefs::appSynchronize(stillforge::SkyshotAllowedRoots::kPreferencesDomain,
                                                platform::prefs::kMobileUser));
    std::filesystem::create_directories(host("/private/var/mobile/Shared"));
    const std::string shared = "file:///private/var/mobile/Shared/copy.jpg";
    // The photo needs no scaling under this limit, which is what makes a hard link possible
    // instead of a new file.
    const std::string keep = "SkyshotServicesOptionMaximumPixelCountKey=int:12000000";
    EXPECT_EQ(one({"resize", url("DCIM/photo.JPG"), shared, keep}), "resized " + shared);
    EXPECT_EQ(one({"resize", url("DCIM/photo.JPG"), url("DCIM/same.jpg"), keep}),
              "resized " + url("DCIM/same.jpg"));
    // The struct keyword is needed because stat is also the name of the function called below.
    struct stat original {
    }, copy{}, same{};
    ASSERT_EQ(::stat(media("DCIM/photo.JPG").c_str(), &original), 0);
    ASSERT_EQ(::stat(host("/private/var/mobile/Shared/copy.jpg").c_str(), &copy), 0);
    ASSERT_EQ(::stat(media("DCIM/same.jpg").c_str(), &same), 0);
    // Equal inode numbers mean two names for one file. The pictures could look alike either way,
    // so the inode is what tells a link from a copy.
    EXPECT_NE(copy.st_ino, original.st_ino);
    EXPECT_EQ(same.st_ino, original.st_ino);
}

} // namespace
} // namespace stftest
