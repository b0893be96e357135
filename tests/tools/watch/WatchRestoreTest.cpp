// What `watch restore` leaves on a device root besides its keybag: the platform public key,
// the trust data the code-signing policy library reads, the extension points' published
// defaults and the world clock's city database; and the roots it refuses.
#include "platform/codesign/PlatformKey.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "platform/jqv/TrustStore.h"
#include "platform/kronlet/KTCityDatabase.h"
#include "platform/kronlet/WorldClockCity.h"
#include "platform/migration/KQEnvironment.h"
#include "platform/tube/ExtensionSDK.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace {

// The file is read in binary, so key and certificate bytes compare exactly. A file that cannot be
// opened gives an empty string, not an error, so two absent files would compare equal; callers
// therefore assert that the installed copy is not empty before they compare it with the build's.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WatchRestoreTest, TheRestoredRootTrustsTheBuildsPlatformRoot) {
    testsupport::Device device;
    auto restore =
        device.run(testsupport::builtProgram("tools/watch/watch"), {"restore", device.root()});
    ASSERT_EQ(restore.exitCode, 0) << restore.out << restore.err;

    const std::string installed = contents(device.hostPath(platform::jqv::kPlatformRootDevicePath));
    ASSERT_FALSE(installed.empty());
    EXPECT_EQ(installed, contents(WATCH_PLATFORM_ROOT));

    // The certificate look-up takes no root argument, so this process must be pointed at the
    // restored root before it is called.
    platform::setDeviceRoot(device.root());
    auto root = platform::jqv::platformRootCertificate();
    // The streamed text is evaluated only when the expectation fails, so error() is not called on
    // a result that holds a certificate.
    EXPECT_TRUE(root.ok()) << root.error().description();
}

TEST(WatchRestoreTest, TheRestoredRootPublishesTheExtensionPoints) {
    testsupport::Device device;
    auto restore =
        device.run(testsupport::builtProgram("tools/watch/watch"), {"restore", device.root()});
    ASSERT_EQ(restore.exitCode, 0) << restore.out << restore.err;
    platform::setDeviceRoot(device.root());
    for (const char* point :
         {"com.velbin.dialkit", "com.velbin.intents-service", "com.velbin.intents-ui-service",
          "com.velbin.message-payload-provider", "com.velbin.fileprovider-nonui"}) {
        auto entry = platform::tube::tube_copy_extension_sdk_entry(point);
        // This must be an ASSERT: the next line dereferences the entry, and a fatal failure
        // returns from the test before that.
        ASSERT_TRUE(entry) << point;
        EXPECT_TRUE(entry->isDictionary()) << point;
    }
    // The counter-check: a point nobody published gives no entry, so the look-ups in the loop
    // cannot have passed on an answer given for just any name.
    EXPECT_FALSE(platform::tube::tube_copy_extension_sdk_entry("com.velbin.unknown-point"));
}

TEST(WatchRestoreTest, TheRestoredRootKnowsTheWorldClocksCities) {
    testsupport::Device device;
    auto restore =
        device.run(testsupport::builtProgram("tools/watch/watch"), {"restore", device.root()});
    ASSERT_EQ(restore.exitCode, 0) << restore.out << restore.err;
    platform::setDeviceRoot(device.root());
    EXPECT_EQ(platform::kronlet::KTCityDatabase::current()->size(), 25u); // none skipped
    // Once the database is known to be complete, one identifier is followed through to a city: 2
    // must give New York with its time zone.
    auto city = platform::kronlet::WorldClockCity::initWithKTCityIdentifier(2);
    ASSERT_TRUE(city);
    EXPECT_EQ(city->name(), "New York");
    EXPECT_EQ(city->timeZone(), "America/New_York");
    EXPECT_TRUE(city->ktCity());
}

TEST(WatchRestoreTest, TheRestoredRootHasTheBuildsPlatformPublicKey) {
    testsupport::Device device;
    // This root is a scratch path instead of the device's own root, which is why the installed key
    // is read below from root plus the device path and not through hostPath().
    const std::string root = device.scratch("fresh");
    auto restore = device.run(testsupport::builtProgram("tools/watch/watch"), {"restore", root});
    ASSERT_EQ(restore.exitCode, 0) << restore.out << restore.err;
    const std::string installed = contents(root + platform::codesign::kPlatformPublicKeyDevicePath);
    // Without this check, a key missing on both sides would pass the comparison below as two empty
    // strings.
    ASSERT_FALSE(installed.empty());
    EXPECT_EQ(installed, contents(testsupport::platformPublicKeyFile()));
}

// The daemons reach the root as the device's own users: a root below a folder only its owner
// may enter would restore, boot and come up, and then fail in every daemon that works as one.
TEST(WatchRestoreTest, ARootBelowAFolderTheDeviceUsersCannotEnterIsRefused) {
    testsupport::Device device;
    const std::string closed = device.scratch("closed");
    std::filesystem::create_directories(closed);
    // Mode 0700 takes the search permission from group and others, so only the owner can pass
    // through the folder. It is set after creation because the mode a new folder gets depends on
    // the umask.
    ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);
    // The closed folder is tried as a parent of the root and as the root itself. Both rounds
    // expect the message to name the closed folder, since that is the one whose mode has to
    // change.
    for (const std::string& root : {closed + "/root", closed}) {
        SCOPED_TRACE(root);
        auto restore =
            device.run(testsupport::builtProgram("tools/watch/watch"), {"restore", root});
        EXPECT_EQ(restore.exitCode, 1);
        EXPECT_EQ(restore.out, "");
        // The comma pins the end of the path. For the root closed/root, a message naming the root
        // itself would read "closed/root," and would not match; the newline in the next check does
        // the same for the suggested chmod command.
        EXPECT_NE(restore.err.find("cannot enter " + closed + ","), std::string::npos)
            << restore.err;
        EXPECT_NE(restore.err.find("chmod o+x " + closed + "\n"), std::string::npos) << restore.err;
        // This also keeps the rounds independent: the second one starts from a folder the first
        // refusal left empty.
        EXPECT_TRUE(std::filesystem::is_empty(closed)) << "the refused restore made files";
    }
}

// The restore installs the migrator's definition; an update moves to the next build, leaves
// the migration's reason, and boots.
TEST(WatchUpdateTest, AnUpdateTakesTheNextBuildWithAReasonAndBoots) {
    testsupport::Device device;
    const std::string watch = testsupport::builtProgram("tools/watch/watch");
    ASSERT_EQ(device.run(watch, {"restore", device.root()}).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(
        device.hostPath("/System/Library/ServiceDefinitions/com.velbin.carryover.plist")));
    // QDCopyAnswer below is given no root, so the process-wide device root has to be set before it
    // is asked.
    platform::setDeviceRoot(device.root());
    // The count is taken after the restore and before the update, so whatever the restore left in
    // it is part of the baseline and the final check measures the update alone.
    const int64_t boots = platform::bootCount(device.root());

    auto update = device.run(watch, {"update", device.root()});
    ASSERT_EQ(update.exitCode, 0) << update.out << update.err;
    auto build = QDCopyAnswer("BuildVersion");
    // The first operand guards the second: an absent answer fails here instead of being
    // dereferenced.
    ASSERT_TRUE(build && build->isString());
    EXPECT_EQ(build->asString(), "b101");
    auto context = platform::readPropertyListFile(
        device.hostPath(platform::migration::kKQMigrationContextPath));
    ASSERT_TRUE(context && context->isDictionary());
    // A context without a Reason yields the empty default and fails as a plain mismatch. The text
    // ties both builds together: b100 is where the restore left the root, and b101 is the
    // BuildVersion read above.
    EXPECT_EQ(platform::getOr<std::string>(context->asDictionary(), "Reason", ""),
              "Software update from b100 to b101");
    // Exactly one more boot: an update that only changed the files would leave the count at its
    // baseline, and one that booted twice would give boots + 2.
    EXPECT_EQ(platform::bootCount(device.root()), boots + 1);
}

} // namespace
