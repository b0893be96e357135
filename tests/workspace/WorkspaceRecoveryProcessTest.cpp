// An install is all or nothing through the running workspaced: a failed update keeps the app
// it updates, a kill at any step leaves the registry naming a whole app once it starts again,
// and a corrupt store is rebuilt from the bundle containers on disk.
#include "platform/simkernel/SimKernelControl.h"
#include "platform/workspace/RNKeys.h"
#include "platform/workspace/WorkspaceProtocol.h"
#include "tests/workspace/WorkspaceProcessFixture.h"

#include <cerrno>

namespace workspacetest {
namespace {

namespace ws = platform::workspace;
namespace rec = platform::workspace::record;

class WorkspaceRecoveryProcessTest : public WorkspaceProcessFixture {
protected:
    static AppLayout layout(const std::string& id, const std::string& name, bool second = false) {
        AppLayout l;
        l.id = id;
        l.name = name;
        if (second)
            l.extraInfo = {{"BQBundleVersion", "2"}, {"BQBundleShortVersionString", "2.0"}};
        return l;
    }
    pid_t registryPid() {
        sequence(); // started on demand
        return device.servicePid(ws::kWorkspaceServiceLabel);
    }
    void armInRegistry(const std::string& fault) {
        const pid_t pid = registryPid();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(platform::simkernel::armFault(fault, EIO, 1, pid).ok());
    }
    static std::string text(const Dictionary& d, const char* key) {
        return platform::getOr<std::string>(d, key, "");
    }
    // The bundle containers crated keeps for the identifier, temporary ones too.
    size_t bundleContainersOf(const std::string& id) const {
        size_t found = 0;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(host("/private/var/containers"), ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->path().filename() != ".com.velbin.hull_keeper.metadata.plist" ||
                it->path().string().find("/Bundle/") == std::string::npos)
                continue;
            auto metadata = platform::readPropertyListFile(it->path());
            if (metadata && metadata->isDictionary() &&
                platform::getOr<std::string>(metadata->asDictionary(), "QRVMetadataIdentifier",
                                             "") == id)
                ++found;
        }
        return found;
    }
    // Every path the record names exists: the app's bundle and data, its plug-ins'.
    void expectWhole(const Dictionary& app) {
        EXPECT_TRUE(fs::is_directory(text(app, rec::bundleURL))) << text(app, rec::bundleURL);
        EXPECT_TRUE(fs::is_directory(text(app, rec::dataContainerURL)))
            << text(app, rec::dataContainerURL);
        for (const Value& p : platform::getOr<Array>(app, rec::addonkitPlugins, Array{})) {
            EXPECT_TRUE(fs::is_directory(text(p.asDictionary(), rec::bundleURL)));
            EXPECT_TRUE(fs::is_directory(text(p.asDictionary(), rec::dataContainerURL)));
        }
    }
    std::string intentPath() const {
        return host(std::string(ws::kWorkspaceStoreDirectory) + "/InstallIntent.plist");
    }
};

TEST_F(WorkspaceRecoveryProcessTest, AnUpdateWhoseRecordFailsLeavesTheInstalledAppWhole) {
    const AppLayout first = layout("com.example.kept", "Kept");
    ASSERT_TRUE(ok(ask(kInstaller, {"install", makeItem(first, "v1")})));
    const Dictionary before = record(first.id);
    const std::string documents = text(before, rec::dataContainerURL) + "/Documents/notes.txt";
    writeFile(documents, "the wearer's");

    armInRegistry("workspaced.store.save");
    auto reply = ask(kInstaller, {"install", makeItem(layout(first.id, "Kept", true), "v2")});
    EXPECT_FALSE(ok(reply));
    EXPECT_NE(Value(reply).description().find("Could not record the app"), std::string::npos)
        << Value(reply).description();

    const Dictionary after = record(first.id);
    EXPECT_EQ(text(after, rec::shortVersionString), "1.0");
    EXPECT_EQ(text(after, rec::bundleURL), text(before, rec::bundleURL));
    expectWhole(after);
    EXPECT_EQ(testsupport::readText(documents), "the wearer's");
    EXPECT_EQ(bundleContainersOf(first.id), 1u) << "the new bundle is gone, the old one stays";
    EXPECT_TRUE(stagingRootEmpty());
    EXPECT_FALSE(fs::exists(intentPath()));
}

// Killed at each step of a first install and of an update, then started again: the registry
// names an app whose bundle and data exist (an update's, with the wearer's documents), or no
// app and nothing of it; no bundle container, staging or intent is left over.
TEST_F(WorkspaceRecoveryProcessTest, AKillAtAnyStepLeavesTheOldOrTheNewAppWhole) {
    const char* steps[] = {"bundle", "signed", "containers", "recorded", "promoted"};
    int n = 0;
    for (const bool update : {false, true}) {
        for (const char* step : steps) {
            const std::string name =
                std::string(update ? "Updated" : "Fresh") + std::to_string(++n);
            SCOPED_TRACE(name + " killed at " + step);
            const std::string id = "com.example." + name;
            std::string documents;
            if (update) {
                ASSERT_TRUE(
                    ok(ask(kInstaller, {"install", makeItem(layout(id, name), name + "-v1")})));
                documents = text(record(id), rec::dataContainerURL) + "/Documents/notes.txt";
                writeFile(documents, "the wearer's");
            }
            armInRegistry(std::string("workspaced.install.") + step);
            const pid_t killed = device.servicePid(ws::kWorkspaceServiceLabel);
            EXPECT_FALSE(
                ok(ask(kInstaller, {"install", makeItem(layout(id, name, true), name + "-v2")})));

            const Dictionary app = record(id); // asked of the registry started again
            EXPECT_NE(device.servicePid(ws::kWorkspaceServiceLabel), killed);
            if (update || !app.empty()) {
                ASSERT_FALSE(app.empty());
                expectWhole(app);
                EXPECT_EQ(bundleContainersOf(id), 1u);
            } else {
                EXPECT_EQ(bundleContainersOf(id), 0u);
            }
            if (update) {
                EXPECT_EQ(testsupport::readText(documents), "the wearer's");
            }
            EXPECT_TRUE(stagingRootEmpty());
            EXPECT_FALSE(fs::exists(intentPath()));
        }
    }
}

TEST_F(WorkspaceRecoveryProcessTest, ACorruptStoreIsRebuiltFromTheBundleContainers) {
    const AppLayout app = layout("com.example.remembered", "Remembered");
    ASSERT_TRUE(ok(ask(kInstaller, {"install", makeItem(app)})));
    const Dictionary before = record(app.id);
    const std::string documents = text(before, rec::dataContainerURL) + "/Documents/notes.txt";
    writeFile(documents, "the wearer's");

    writeFile(storePath(), "not a property list");
    ASSERT_TRUE(device.reboot().ok());
    const Dictionary after = record(app.id);
    ASSERT_FALSE(after.empty()) << device.logs();
    EXPECT_EQ(text(after, rec::bundleURL), text(before, rec::bundleURL));
    EXPECT_EQ(text(after, rec::dataContainerURL), text(before, rec::dataContainerURL));
    EXPECT_EQ(testsupport::readText(documents), "the wearer's");
    expectWhole(after);
    EXPECT_NE(device.logs().find("app records from their bundle containers"), std::string::npos);
}

} // namespace
} // namespace workspacetest
