/*
 * Gives each test a device of its own, sends requests to the helper through small client programs,
 * and reads the outcome back from replies, files and logs. SetUp() registers both services, calls
 * prepare() and only then starts the device, so derived classes change its files there or replace
 * the daemon's definition in definition(). ask() turns what a client printed into a dictionary,
 * which errorCode(), errorText() and text() take apart. The file checks work on host paths, which
 * host() makes from device paths.
 */
#pragma once

#include "containers/launch/QRVServiceDefinition.h"
#include "installhelper/launch/ZEHServiceDefinition.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/ProcessProbe.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace bundlewrighttest {

namespace fs = std::filesystem;

// A device whose svcmgr starts the built Bundlewright (and crated, where its log lives) on
// demand, and the install daemon's signed clients.
class BundlewrightProcessFixture : public ::testing::Test {
protected:
    static constexpr const char* kAllowed = "bundlewright_client_allowed"; // com.velbin.stowd
    static constexpr const char* kFalse = "bundlewright_client_false";
    static constexpr const char* kString = "bundlewright_client_string";
    static constexpr const char* kPlain = "bundlewright_client_plain";

    explicit BundlewrightProcessFixture(testsupport::DeviceOptions options = {}) : device(options) {}

    void SetUp() override {
        // Skipping returns from SetUp() at once, so no service is registered and the test body
        // does not run.
        if (::geteuid() != 0)
            GTEST_SKIP() << "the helper runs as the superuser and hands files to other users";
        ASSERT_TRUE(
            device.addService(crated::QRVServiceDefinition(crated::QRVBuiltProgramPath())).ok());
        ASSERT_TRUE(device.addService(definition()).ok());
        ASSERT_TRUE(installhelper::ZEHRestoreInstallDaemonHome(device.root()).ok());
        testsupport::letOthersThrough(device.root());
        prepare();
        auto started = device.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
    }
    // What a test changes before the daemon's definition is written or the device starts.
    virtual platform::Dictionary definition() {
        return installhelper::ZEHServiceDefinition(installhelper::ZEHBuiltProgramPath());
    }
    virtual void prepare() {}

    // The reply a client printed, or {"failed": what it printed} when it printed none.
    platform::Dictionary ask(const char* client, const std::vector<std::string>& args) {
        auto result = device.run(
            testsupport::builtProgram(std::string("tests/installhelper/service/clients/") + client),
            args);
        auto reply = platform::readPropertyList(
            std::span(reinterpret_cast<const uint8_t*>(result.out.data()), result.out.size()));
        // A bad exit code, unreadable output and a reply that is no dictionary end alike, in one
        // "failed" entry. That has no "error", so errorCode() gives 0 for it; to tell it from
        // success, look for "failed" or compare the whole dictionary.
        if (result.exitCode != 0 || !reply || !reply->isDictionary())
            return {{"failed", result.out + result.err}};
        return reply->asDictionary();
    }

    static int64_t errorCode(const platform::Dictionary& reply) {
        const platform::Dictionary* error = platform::get<platform::Dictionary>(reply, "error");
        // 0 stands for a reply without an error, and -1 for an error that carries no code.
        return error ? platform::getOr<int64_t>(*error, "code", -1) : 0;
    }
    static std::string errorText(const platform::Dictionary& reply, const char* key) {
        const platform::Dictionary* error = platform::get<platform::Dictionary>(reply, "error");
        return error ? platform::getOr<std::string>(*error, key, "") : "";
    }
    static std::string text(const platform::Dictionary& reply, const char* key) {
        return platform::getOr<std::string>(reply, key, "");
    }

    std::string host(const std::string& devicePath) const { return device.hostPath(devicePath); }
    std::string stagingRoot() const {
        return host("/private/var/stowd/Library/Caches/com.velbin.mobile.stowd.staging");
    }
    std::vector<std::string> stagingRootEntries() const {
        std::vector<std::string> names;
        // With the error code form a missing root yields an empty list instead of an exception, so
        // only exists() tells a missing root from an empty one.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(stagingRoot(), ec))
            names.push_back(entry.path().filename());
        return names;
    }

    // The helper log directory: "Library/Logs" of its system group container, the one
    // directory there that everyone may write to.
    std::string helperLogDirectory() const {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(host("/private/var/containers"), ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // The mask keeps the sticky bit in the comparison, so a "Logs" directory with mode
            // 0777 does not match.
            if (it->path().filename() == "Logs" &&
                it->path().parent_path().filename() == "Library" &&
                (statOf(it->path()).st_mode & 07777) == 01777)
                return it->path();
        }
        return {};
    }
    std::string helperLog() const {
        // Both logs are joined so that a test need not know which one received a message; counting
        // matches therefore counts over both.
        return testsupport::readText(helperLogDirectory() + "/berthkit_helper.log") +
               device.serviceLog(installhelper::kZEHServiceLabel);
    }

    static void write(const std::string& path, const std::string& contents = "x") {
        // The test runs as the superuser, so whatever is written here starts out owned by uid 0,
        // and a different owner later shows that the service changed it.
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << contents;
    }
    static struct stat statOf(const std::string& path) {
        // The struct starts zeroed, so a missing path reads as uid 0 and mode 0; a check for uid 0
        // needs separate proof that the path is there.
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return st;
    }
    static bool exists(const std::string& path) {
        struct stat st;
        // lstat looks at the entry itself, so a link counts as existing even when its target is
        // gone.
        return ::lstat(path.c_str(), &st) == 0;
    }

    testsupport::Device device;
};

} // namespace bundlewrighttest
