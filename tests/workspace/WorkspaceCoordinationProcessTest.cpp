// Install coordination through the running workspaced: a coordinator collects its parts,
// its asset streams into the promised transfer, and it completes once the app is installed.
#include "tests/workspace/WorkspaceProcessFixture.h"

#include "platform/assets/KXAssetCatalog.h"
#include "platform/foundation/DevicePath.h"
#include "platform/workspace/CoordinationProtocol.h"
#include "platform/workspace/RNKeys.h"

#include <cstdlib>

namespace workspacetest {
namespace {

namespace co = platform::workspace::coordinator;
namespace rec = platform::workspace::record;

// Drives install coordination from client programs run against the device's daemons, then checks
// the client's reply, the registry's records and the staging root. A test packs the fixture app
// with archive(), hands the tar to a client command or publishes it in the catalog, and reads how
// often the coordinator completed or was canceled. The reply's counters are read with a default of
// -1, so a missing key cannot pass for a count of 0.
class WorkspaceCoordinationProcessTest : public WorkspaceProcessFixture {
protected:
    // The fixture app as the catalog holds it: a tar archive with Payload at its top.
    std::string archive(const std::string& name = "asset") {
        const std::string item = makeItem({}, name);
        const std::string path = device.scratch(name + ".tar");
        // With -C the entries are stored relative to the item, which puts Payload at the top of
        // the archive instead of the item's full path. The quotes keep a path with spaces in one
        // piece.
        const std::string command = "tar -C '" + item + "' -cf '" + path + "' Payload";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return path;
    }
};

TEST_F(WorkspaceCoordinationProcessTest, ACoordinatorCompletesOnceItsAssetStreamedAndTheAppInstalled) {
    auto reply = ask(kInstaller, {"coordinate", "com.example.watchapp", archive()});
    EXPECT_TRUE(platform::getOr<bool>(reply, "created", false)) << Value(reply).description() << device.logs();
    EXPECT_EQ(platform::getOr<int64_t>(reply, "completed", -1), 1) << Value(reply).description();
    // One completion and no cancellation: the coordinator must end exactly one way.
    EXPECT_EQ(platform::getOr<int64_t>(reply, "canceled", -1), 0);
    Dictionary app = record("com.example.watchapp");
    EXPECT_TRUE(platform::getOr<bool>(app, rec::isInstalled, false)) << Value(app).description();
    // The second argument asks for the placeholder's record instead of the app's.
    EXPECT_TRUE(record("com.example.watchapp", true).empty()) << "the placeholder gave way to the app";
    EXPECT_TRUE(stagingRootEmpty());

    auto removed = ask(kInstaller, {"coordinated-uninstall", "com.example.watchapp"});
    EXPECT_TRUE(ok(removed)) << Value(removed).description();
    EXPECT_TRUE(record("com.example.watchapp").empty());
}

TEST_F(WorkspaceCoordinationProcessTest, AnAssetFailingItsChunkHashesInstallsNothing) {
    // The same archive as in a good install, so the hashes alone make the difference.
    auto reply = ask(kInstaller, {"coordinate", "com.example.watchapp", archive(), "bad-hash"});
    EXPECT_EQ(reply.count("finished"), 1u) << Value(reply).description();
    EXPECT_EQ(platform::getOr<int64_t>(reply, "completed", -1), 0);
    EXPECT_EQ(platform::getOr<int64_t>(reply, "canceled", -1), 1);
    // With no app installed, the plain look-up answers with the placeholder's record, so the flag
    // is checked rather than an empty record.
    EXPECT_TRUE(platform::getOr<bool>(record("com.example.watchapp"), rec::isPlaceholder, false))
        << "only the placeholder is left";
    EXPECT_TRUE(stagingRootEmpty());
}

// The phone's road: the catalog, the app's asset streamed from it into the promised
// transfer, one completion; a second download of the asset on the device answers 10.
TEST_F(WorkspaceCoordinationProcessTest, ACatalogDownloadCompletesTheCoordinatorOnce) {
    // publish() runs in this test's own process, not in a client, so the process must be pointed
    // at the device's root first or the asset would land elsewhere.
    platform::setDeviceRoot(device.root());
    auto published = platform::assets::KXAssetCatalog::publish(
        "com.velbin.Kitshelf.SystemApp", Dictionary{{"AppBundleID", "com.example.watchapp"}}, archive());
    ASSERT_TRUE(published) << published.error().description();
    auto reply = ask(kInstaller, {"catalog", "com.example.watchapp"});
    EXPECT_EQ(platform::getOr<int64_t>(reply, "catalogResult", -1), 0) << Value(reply).description();
    EXPECT_EQ(platform::getOr<int64_t>(reply, "queryResult", -1), 0);
    EXPECT_EQ(platform::getOr<int64_t>(reply, "downloadResult", -1), 0);
    EXPECT_EQ(platform::getOr<int64_t>(reply, "completed", -1), 1) << Value(reply).description() << device.logs();
    EXPECT_EQ(platform::getOr<int64_t>(reply, "canceled", -1), 0);
    EXPECT_TRUE(platform::getOr<bool>(record("com.example.watchapp"), rec::isInstalled, false));

    // The asset is already on the device, so the download answers 10 and streams nothing into a
    // coordinator: completed stays 0.
    auto again = ask(kInstaller, {"catalog", "com.example.watchapp"});
    EXPECT_EQ(platform::getOr<int64_t>(again, "downloadResult", -1), 10) << Value(again).description();
    EXPECT_EQ(platform::getOr<int64_t>(again, "completed", -1), 0);
}

TEST_F(WorkspaceCoordinationProcessTest, CoordinatorsSurviveARestartWithTheirParts) {
    auto made = ask(kInstaller, {"prepare", "com.example.watchapp"});
    ASSERT_TRUE(platform::getOr<bool>(made, "created", false)) << Value(made).description();
    // The restart empties the daemon's memory, so whatever is listed afterwards was read back from
    // disk.
    ASSERT_TRUE(device.reboot().ok());
    Array all = platform::getOr<Array>(ask(kInstaller, {"coordinators"}), "coordinators", Array{});
    ASSERT_EQ(all.size(), 1u);
    const Dictionary& kept = all.front().asDictionary();
    EXPECT_EQ(platform::getOr<std::string>(kept, co::bundleID, ""), "com.example.watchapp");
    EXPECT_EQ(platform::getOr<uint64_t>(kept, co::creatorIdentifier, 0), 4u);
    EXPECT_EQ(kept.count(co::placeholderPromise), 1u);
    EXPECT_EQ(kept.count(co::installOptions), 1u);
    // "prepare" supplied a placeholder and install options but no asset. That leaves the
    // coordinator open, so the call below can still finish it.
    EXPECT_EQ(kept.count(co::appAssetPromise), 0u);
    // Taken back after the restart: not made again, and the asset completes it.
    auto reply = ask(kInstaller, {"coordinate", "com.example.watchapp", archive()});
    // The default is true here, so a reply without the key fails as well.
    EXPECT_FALSE(platform::getOr<bool>(reply, "created", true));
    EXPECT_EQ(platform::getOr<int64_t>(reply, "completed", -1), 1) << Value(reply).description();
}

TEST_F(WorkspaceCoordinationProcessTest, WeakHashesAndOtherCallersAreRefused) {
    // A hash kind of md2 is turned down when it is offered, before any asset is streamed.
    EXPECT_TRUE(platform::getOr<bool>(ask(kInstaller, {"md2", "com.example.watchapp"}), "refused", false));
    // Coordinators change what gets installed: an app without the registry's entitlement
    // gets none.
    auto refused = ask(kPlain, {"prepare", "com.example.watchapp"});
    EXPECT_EQ(refused.count("record"), 0u) << Value(refused).description();
    // Asked by the client that may see coordinators, so an empty list means that neither refused
    // request left one behind, not that the question was refused.
    EXPECT_TRUE(platform::getOr<Array>(ask(kInstaller, {"coordinators"}), "coordinators", Array{}).empty());
}

} // namespace
} // namespace workspacetest
