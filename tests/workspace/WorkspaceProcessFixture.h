/*
 * Gives a workspace test a simulated device with three daemons registered, and drives them from
 * outside by running small client programs and reading the property lists they print. SetUp
 * registers the services and writes what they need under the device root before it starts the
 * device. After that, most queries go through ask(), whose reply dictionary the static helpers
 * pick apart. Other helpers look straight at the device's files through host(), which turns a
 * device path into one the test process can open.
 */
#pragma once

#include "containers/launch/QRVServiceDefinition.h"
#include "installhelper/launch/ZEHServiceDefinition.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"
#include "platform/jqv/TrustStore.h"
#include "platform/tube/ExtensionSDK.h"
#include "workspace/launch/WSServiceDefinition.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/ProcessProbe.h"
#include "tools/workspacectl/FixtureApp.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace workspacetest {

namespace fs = std::filesystem;
using platform::Array;
using platform::Dictionary;
using platform::Value;

using AppLayout = workspacectl::FixtureAppLayout;

// A device whose svcmgr starts crated, Bundlewright and workspaced on demand, with the test
// platform root installed so that the installer can verify the fixture apps.
class WorkspaceProcessFixture : public ::testing::Test {
protected:
    // The client names are program file names; ask() puts the clients' directory in front of them.
    static constexpr const char* kInstaller = "workspace_client_installer";
    static constexpr const char* kPlain = "workspace_client_plain";
    static constexpr const char* kGroup = "group.com.example.watch";

    WorkspaceProcessFixture() : device(testsupport::DeviceOptions{false, 1.0, true, false}) {}
    // Another time scale, for daemons whose own waits a test lets pass.
    explicit WorkspaceProcessFixture(double timeScale)
        : device(testsupport::DeviceOptions{false, timeScale, true, false}) {}

    // Order matters: services and files go in first and the device starts last. A failed ASSERT or
    // the skip returns from here at once, and GoogleTest then leaves out the test body, so a test
    // can count on a started device.
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the installer hands staged items to the install daemon's user";
        ASSERT_TRUE(device.addService(crated::QRVServiceDefinition(crated::QRVBuiltProgramPath())).ok());
        ASSERT_TRUE(device.addService(installhelper::ZEHServiceDefinition(installhelper::ZEHBuiltProgramPath())).ok());
        ASSERT_TRUE(device.addService(workspaced::WSServiceDefinition(workspaced::WSBuiltProgramPath())).ok());
        ASSERT_TRUE(installhelper::ZEHRestoreInstallDaemonHome(device.root()).ok());
        // As the restore does: the extension points the fixture's watch extension names.
        ASSERT_TRUE(platform::tube::installExtensionPoints(device.root()).ok());
        ASSERT_TRUE(platform::jqv::installPlatformRootCertificate(device.root(),
                                                                  std::string(JQV_TEST_CERTS) + "/root.der"));
        testsupport::letOthersThrough(device.root());
        auto started = device.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
    }

    // The reply a client printed, or {"failed": what it printed}.
    Dictionary ask(const char* client, const std::vector<std::string>& args) {
        // Each call runs the client as a new process, so nothing carries over between two asks
        // except what the daemons and the disk keep.
        auto result = device.run(testsupport::builtProgram(std::string("tests/workspace/clients/") + client),
                                 args);
        // The span only views result.out, so result has to outlive the parse.
        auto reply = platform::readPropertyList(
            std::span(reinterpret_cast<const uint8_t*>(result.out.data()), result.out.size()));
        // A bad exit code, unreadable output and a reply that is no dictionary all end in the same
        // shape. It has no "ok" key, so ok() is false for it, but no "error" key either, so
        // errorCode() gives 0.
        if (result.exitCode != 0 || !reply || !reply->isDictionary())
            return {{"failed", result.out + result.err}};
        return reply->asDictionary();
    }

    std::string host(const std::string& devicePath) const { return device.hostPath(devicePath); }
    std::string itemsDirectory() const { return host("/private/var/mobile/Library/Caches/items"); }
    std::string stagingRoot() const {
        return host("/private/var/stowd/Library/Caches/com.velbin.mobile.stowd.staging");
    }
    // A staging directory that does not exist counts as empty. The error_code overloads keep a
    // file system error from throwing out of the check.
    bool stagingRootEmpty() const {
        std::error_code ec;
        return !fs::exists(stagingRoot(), ec) || fs::is_empty(stagingRoot(), ec);
    }

    // ASSERT_TRUE returns only from this helper, so the calling test runs on after a failure,
    // which is still recorded.
    void writeFile(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_TRUE(platform::writeFileAtomically(path, text));
    }
    void writePlist(const std::string& path, const Dictionary& d) {
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_TRUE(platform::writePropertyListFile(path, Value(d), platform::PropertyListFormat::Xml));
    }

    // The fixture watch app as an item the installer may have staged.
    std::string makeItem(const AppLayout& layout, const std::string& itemName = "item") {
        // The item name picks the path, so a test that stages two versions gives each its own,
        // such as "v1" and "v2".
        const std::string item = itemsDirectory() + "/" + itemName;
        auto made = workspacectl::makeFixtureItem(item, layout, JQV_TEST_CERTS);
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
        EXPECT_TRUE(made) << (made ? "" : made.error().description());
        return item;
    }

    static bool ok(const Dictionary& reply) { return platform::getOr<bool>(reply, "ok", false); }
    // Gives 0 when the reply has no "error" dictionary and -1 when it has one without a code:
    // {"ok": true} gives 0, {"error": {}} gives -1, {"error": {"code": 5}} gives 5. Check success
    // with ok(), not with a 0 from here.
    static int64_t errorCode(const Dictionary& reply) {
        const Dictionary* e = platform::get<Dictionary>(reply, "error");
        return e ? platform::getOr<int64_t>(*e, "code", -1) : 0;
    }
    // Empty when there was no progress at all or when its last entry is not a dictionary.
    static Dictionary lastProgress(const Dictionary& reply) {
        Array progress = platform::getOr<Array>(reply, "progress", Array{});
        return progress.empty() || !progress.back().isDictionary() ? Dictionary{} : progress.back().asDictionary();
    }
    // A failed ask yields the largest 64-bit value, so it can't pass for a sequence of 0. The
    // recovery tests also call this just to get the daemon started.
    uint64_t sequence() {
        return platform::getOr<uint64_t>(ask(kPlain, {"knowledge"}), "sequence", ~0ull);
    }
    std::string knowledgeUUID() {
        return platform::getOr<std::string>(ask(kPlain, {"knowledge"}), "uuid", "");
    }
    // An empty result means the reply held no record, which includes a client that failed.
    Dictionary record(const std::string& id, bool placeholder = false) {
        auto reply = placeholder ? ask(kPlain, {"record", id, "placeholder"}) : ask(kPlain, {"record", id});
        return platform::getOr<Dictionary>(reply, "record", Dictionary{});
    }
    std::string options(const Dictionary& d) { return optionsFile(Value(d)); }
    std::string optionsFile(const Value& v) {
        // The counter goes up before use and is shared with signingRecord(), so options() followed
        // by signingRecord() makes options-1.plist and crated-2.plist, and no request overwrites
        // an earlier one.
        const std::string path = device.scratch("options-" + std::to_string(++optionFiles_) + ".plist");
        EXPECT_TRUE(platform::writePropertyListFile(path, v, platform::PropertyListFormat::Xml));
        return path;
    }
    std::string storePath() const { return host("/private/var/stowd/Library/AppRegistry/Registry.plist"); }
    // Lists the direct entries only, as host paths in no particular order. If the directory can't
    // be opened, the iterator starts at its end and the list is empty.
    std::vector<std::string> containersOfClass(const std::string& subpath) const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(host("/private/var/containers/" + subpath), ec))
            out.push_back(e.path());
        return out;
    }

    // crated's signing record of the identifier, asked as an installer would; empty for none.
    Dictionary signingRecord(const std::string& id) {
        const std::string request = device.scratch("crated-" + std::to_string(++optionFiles_) + ".plist");
        writePlist(request, {{"Command", uint64_t(19)}, {"Identifier", id}});
        auto result = device.run(testsupport::builtProgram("tests/containers/front/clients/crated_client_allowed"),
                                 {request});
        auto reply = platform::readPropertyList(
            std::span(reinterpret_cast<const uint8_t*>(result.out.data()), result.out.size()));
        // Unlike ask(), this ignores the exit code and drops the client's output, so the caller
        // sees only an empty dictionary.
        if (!reply || !reply->isDictionary())
            return {};
        return platform::getOr<Dictionary>(reply->asDictionary(), "ReplyInfoDictionary", Dictionary{});
    }
    // The protection class crated recorded for a container.
    static int64_t recordedClass(const std::string& container) {
        // Reads the file itself without asking a daemon, so the container must be a host path,
        // like those containersOfClass() returns. A missing file, key or dictionary gives -1.
        auto metadata = platform::readPropertyListFile(container + "/.com.velbin.hull_keeper.metadata.plist");
        if (!metadata || !metadata->isDictionary())
            return -1;
        const Dictionary* info = platform::get<Dictionary>(metadata->asDictionary(), "QRVMetadataInfo");
        return info ? platform::getOr<int64_t>(*info, "com.velbin.Berthkit.ContentProtectionClass", -1) : -1;
    }

    // GoogleTest builds a new fixture object for each test, so each one gets its own Device and a
    // counter starting at 0.
    testsupport::Device device;
    int optionFiles_ = 0;
};

} // namespace workspacetest
