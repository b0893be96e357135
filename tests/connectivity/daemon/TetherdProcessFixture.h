/*
 * Starts a simulated watch in dependency order and leaves a connected phone link for the tests.
 * Each step ends with an assertion or a wait on something observable, a live socket or a log line,
 * before the next relies on it. Tests then send through the link and judge the daemon by its log
 * and the files it writes.
 */
#pragma once
// tetherd under svcmgr with hopd, the application registry and the installed fixture watch
// app, and the phone paired and on a link of its own.
#include "connectivity/launch/TQDServiceDefinition.h"
#include "platform/foundation/DevicePath.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/tube/UnixSocket.h"
#include "tests/workspace/WorkspaceProcessFixture.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace tetherdtest {

inline constexpr const char* kPhone = "6F1C2B1E-9A55-4E0B-8D3A-0C4A3C9E7B21";
// Tests put this in a send's sub-service option to address the app; the service list awaited in
// SetUp spells out the same value.
inline constexpr const char* kCommunicationID = "com.example.phone";
inline constexpr const char* kService = "com.velbin.private.quorl.tetherlink";
inline constexpr auto kPatience = std::chrono::seconds(20);

// A file that is missing or can't be opened reads as "", so polls may call this before the file
// exists.
inline std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TetherdProcessFixture : public workspacetest::WorkspaceProcessFixture {
protected:
    void SetUp() override {
        WorkspaceProcessFixture::SetUp();
        // A fatal assertion or skip in the base only returns from the base's SetUp, so it has to
        // be checked here.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(device.addService(hopd::HOPServiceDefinition(hopd::HOPBuiltProgramPath())).ok());
        ASSERT_TRUE(testsupport::waitUntil(
            [] { return platform::tube::UnixSocket::isLive(platform::DevicePath(platform::hop::kHOPLinkSocketPath)); },
            kPatience));
        auto r = device.pairPhone({"--id", kPhone, "--name", "Phone", "--prop", "PQDevicePropertyProductType=Phone9,1"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto reply = ask(kInstaller, {"install", makeItem({})});
        ASSERT_TRUE(ok(reply)) << platform::Value(reply).description() << device.logs();
        ASSERT_TRUE(device.addService(tetherd::TQDServiceDefinition(tetherd::TQDBuiltProgramPath())).ok());
        // Its services are open once it has told hopd which apps it serves.
        ASSERT_TRUE(logSays("updated HOP with list of services: [com.example.phone]")) << device.logs();
        auto link = phone::PhoneLink::connectAt(platform::DevicePath(platform::hop::kHOPLinkSocketPath));
        ASSERT_TRUE(link.ok());
        phone_ = std::move(*link);
        ASSERT_TRUE(phone_->hello(kPhone, "Phone").ok());
    }

    std::string log() const { return device.serviceLog(tetherd::kTQDServiceLabel); }
    // Searches the whole log, so a line from an earlier step matches at once; to await a repeat,
    // note log().size() first and search from there.
    bool logSays(const std::string& text) const {
        return testsupport::waitUntil([&] { return log().find(text) != std::string::npos; }, kPatience);
    }

    std::unique_ptr<phone::PhoneLink> phone_;
};

} // namespace tetherdtest
