// wareferryd under svcmgr with hopd and the registry's daemons, the phone on the link: the
// sync service's requests answered over the link, and a phone that floods the service with
// malformed messages.
#include "appinstall/launch/FRYServiceDefinition.h"
#include "containers/launch/QRVServiceDefinition.h"
#include "installhelper/launch/ZEHServiceDefinition.h"
#include "platform/foundation/DevicePath.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/tube/ExtensionSDK.h"
#include "platform/tube/UnixSocket.h"
#include "platform/workspace/daemon/WSServiceDefinition.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"

#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Value;

constexpr const char* kPhone = "3D5E7A10-2B4C-4F6E-8A9B-1C2D3E4F5A6B";
constexpr const char* kService = "com.velbin.private.quorl.appsyncferry";

class FRYSyncProcessTest : public ::testing::Test {
protected:
    FRYSyncProcessTest() : device_(testsupport::DeviceOptions{false, testsupport::kTestTimeScale, true, false}) {}

    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the registry's daemons run as their own users";
        ASSERT_TRUE(device_.addService(crated::QRVServiceDefinition(crated::QRVBuiltProgramPath())).ok());
        ASSERT_TRUE(device_.addService(installhelper::ZEHServiceDefinition(installhelper::ZEHBuiltProgramPath())).ok());
        ASSERT_TRUE(device_.addService(workspaced::WSServiceDefinition(workspaced::WSBuiltProgramPath())).ok());
        ASSERT_TRUE(device_.addService(hopd::HOPServiceDefinition(hopd::HOPBuiltProgramPath())).ok());
        ASSERT_TRUE(installhelper::ZEHRestoreInstallDaemonHome(device_.root()).ok());
        ASSERT_TRUE(platform::tube::installExtensionPoints(device_.root()).ok());
        testsupport::letOthersThrough(device_.root());
        ASSERT_TRUE(device_.addService(appinstall::FRYServiceDefinition(appinstall::FRYBuiltProgramPath())).ok());
        auto started = device_.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
        ASSERT_TRUE(testsupport::waitUntil([] {
            return platform::tube::UnixSocket::isLive(platform::DevicePath(platform::hop::kHOPLinkSocketPath));
        }, std::chrono::seconds(20)));
        auto paired = device_.run(testsupport::builtProgram("tools/phone/phone"), {"pair", "--id", kPhone, "--name", "Phone"});
        ASSERT_EQ(paired.exitCode, 0) << paired.err;
        auto link = phone::PhoneLink::connectAt(platform::DevicePath(platform::hop::kHOPLinkSocketPath));
        ASSERT_TRUE(link.ok());
        link_ = std::move(*link);
        ASSERT_TRUE(link_->hello(kPhone, "Phone").ok());
        ASSERT_TRUE(testsupport::waitUntil([&] { return device_.servicePid(appinstall::kFRYServiceLabel) != 0; }));
        // Its services are listened on once start-up is done; a message sent before is dropped.
        ASSERT_TRUE(testsupport::waitUntil([&] { return serving(); }, std::chrono::seconds(60)));
    }

    std::optional<std::string> trySend(const Dictionary& message, bool expectsResponse = true) {
        phone::SendOptions options;
        options.expectsPeerResponse = expectsResponse;
        auto id = link_->sendMessage(kService, message, options);
        return id.ok() ? std::optional<std::string>(*id) : std::nullopt;
    }
    std::string send(const Dictionary& message, bool expectsResponse = true) {
        auto id = trySend(message, expectsResponse);
        EXPECT_TRUE(id);
        return id.value_or(std::string());
    }

    // The watch's answer to the request, skipping its other sends; retried while wareferryd
    // still starts its service.
    std::optional<phone::LinkSend> answerTo(const Dictionary& message) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            // Refused by hopd while nobody listens on the service yet.
            const auto id = trySend(message);
            if (!id) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                continue;
            }
            while (auto sent = link_->nextSend(std::chrono::seconds(2))) {
                (void)link_->ack(sent->identifier, true);
                if (sent->service == kService && sent->incomingResponseIdentifier == *id)
                    return sent;
            }
        }
        return std::nullopt;
    }

    bool serving() const {
        std::ifstream in(device_.hostPath("/private/var/mobile/Library/Logs/Wareferry/Wareferry.log"));
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        return text.find("Serving the phone's transfers and sync requests") != std::string::npos;
    }

    testsupport::Device device_;
    std::unique_ptr<phone::PhoneLink> link_;
};

uint64_t typeOf(const phone::LinkSend& s) {
    return s.payload.isDictionary() ? platform::getOr<uint64_t>(s.payload.asDictionary(), "T", 0) : 0;
}

TEST_F(FRYSyncProcessTest, ThePhoneGetsTheReunionSyncAndTheProfiles) {
    auto reunion = answerTo({{"T", 1}});
    ASSERT_TRUE(reunion);
    EXPECT_EQ(typeOf(*reunion), 2u);
    EXPECT_EQ(reunion->priority, 200);
    ASSERT_TRUE(reunion->payload.isDictionary());
    EXPECT_TRUE(platform::get<Array>(reunion->payload.asDictionary(), "IA"));
    EXPECT_TRUE(platform::get<Array>(reunion->payload.asDictionary(), "IP"));

    auto install = answerTo({{"T", 6}, {"PD", Data{'n', 'o', 't'}}});
    ASSERT_TRUE(install);
    EXPECT_EQ(install->payload, Value(Dictionary{{"T", 7}, {"E", 23}, {"JQVE", 0}}));
    auto list = answerTo({{"T", 8}});
    ASSERT_TRUE(list);
    EXPECT_EQ(typeOf(*list), 9u);
    EXPECT_TRUE(platform::get<Dictionary>(list->payload.asDictionary(), "PX"));
    auto prefs = answerTo({{"T", 10}, {"PF", Dictionary{{"k", 1}}}, {"BI", "com.example.none"}});
    ASSERT_TRUE(prefs);
    EXPECT_EQ(prefs->payload, Value(Dictionary{{"T", 11}, {"E", 19}}));
}

TEST_F(FRYSyncProcessTest, AFloodOfMalformedMessagesNeitherStallsNorEndsTheDaemon) {
    ASSERT_TRUE(answerTo({{"T", 1}}));
    const pid_t pid = device_.servicePid(appinstall::kFRYServiceLabel);
    const Dictionary bad[] = {
        {{"T", 0}}, {{"T", 2}}, {{"T", "1"}}, {},
        {{"T", 3}, {"BL", "com.velbin.x"}}, {{"T", 3}, {"BL", Array{1, Dictionary{}}}},
        {{"T", 6}, {"PD", "text"}}, {{"T", 6}, {"PD", Data(256 * 1024, 0xAB)}},
        {{"T", 8}, {"BI", Array{}}}, {{"T", 10}, {"PF", "x"}, {"BI", 5}},
        {{"T", 12}, {"PI", Data{1}}}, {{"T", 21}, {"BL", "x"}, {"DL", true}},
        {{"T", 21}, {"DL", true}},
    };
    for (int round = 0; round < 20; ++round)
        for (const auto& m : bad)
            send(m, round % 2 == 0);
    auto reunion = answerTo({{"T", 1}});
    ASSERT_TRUE(reunion);
    EXPECT_EQ(typeOf(*reunion), 2u);
    EXPECT_EQ(device_.servicePid(appinstall::kFRYServiceLabel), pid);
}

} // namespace
