#include "tests/platform/jqv/JQVTestFixture.h"

#include "platform/devinfo/DeviceInformation.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Uuid.h"
#include "platform/jqv/JQV.h"
#include "platform/jqv/TrustStore.h"

#include <filesystem>

namespace jqvtest {

using platform::Data;

void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(platform::writeFileAtomically(path, text));
}

std::string JQVTest::certificatesDir() {
    return JQV_TEST_CERTS;
}

void JQVTest::SetUp() {
    auto software = xosign::loadIdentity(certificatesDir(), xosign::kSoftwareIdentity);
    auto developer = xosign::loadIdentity(certificatesDir(), xosign::kDeveloperIdentity);
    ASSERT_TRUE(software && developer);
    software_ = *software;
    developer_ = *developer;
    freshRoot();
}

void JQVTest::freshRoot() {
    dir_.reset();
    dir_ = std::make_unique<testsupport::TempDir>("jqv");
    root_ = dir_->path() + "/watch";
    ASSERT_TRUE(platform::createFreshDeviceRoot(root_));
    platform::setDeviceRoot(root_);
    ASSERT_TRUE(platform::jqv::installPlatformRootCertificate(root_, certificatesDir() + "/root.der"));
}

std::string JQVTest::makeBundle(const std::string& name, const xosign::SignParams& params,
                                const BundleContents& contents) {
    std::string bundle = platform::DevicePath("/Applications/" + name + ".app");
    std::filesystem::create_directories(bundle);
    platform::Dictionary info{{"BQBundleExecutable", name}, {"BQBundleIdentifier", params.signingId}};
    EXPECT_TRUE(platform::writePropertyListFile(bundle + "/Info.plist", info,
                                                platform::PropertyListFormat::Xml));
    for (const auto& [path, text] : contents.resources)
        writeText(bundle + "/" + path, text);
    Data exe = xosign::buildXO(contents.slices);
    EXPECT_TRUE(platform::writeFileAtomically(
        bundle + "/" + name, std::string_view(reinterpret_cast<const char*>(exe.data()), exe.size())));
    auto status = xosign::signBundle(bundle, params);
    EXPECT_TRUE(status) << (status ? "" : status.error().description());
    return bundle;
}

xosign::SignParams JQVTest::params(const std::string& id, const std::optional<xosign::Identity>& who,
                                   platform::Dictionary entitlements) const {
    xosign::SignParams p;
    p.signingId = id;
    if (!entitlements.empty())
        p.entitlements = std::move(entitlements);
    p.identity = who;
    return p;
}

std::string JQVTest::deviceId() const {
    return QDCopyAnswer("UniqueDeviceID")->asString();
}

xosign::ProfileFields JQVTest::profileFields() const {
    xosign::ProfileFields fields;
    fields.uuid = platform::Uuid::random().string();
    fields.name = "Team Profile";
    fields.expirationDate = platform::Date::fromSystemClock(platform::Clock::wallNow()) ;
    fields.expirationDate = platform::Date(fields.expirationDate.secondsSinceReference() + 30 * 86400.0);
    fields.entitlements = {{"application-identifier", "TEAM.com.example.*"},
                         {"keychain-access-groups", platform::Array{"TEAM.*"}}};
    fields.devices = {deviceId()};
    fields.developerCertificates = {developer_.chain.front()};
    return fields;
}

Data JQVTest::profileBytes(const xosign::ProfileFields& fields) const {
    auto bytes = xosign::makeProfile(fields, software_);
    EXPECT_TRUE(bytes);
    return bytes ? *bytes : Data();
}

void JQVTest::installProfile(const xosign::ProfileFields& fields) {
    auto profile = JQVProfileCreateWithData(profileBytes(fields));
    ASSERT_TRUE(profile);
    ASSERT_EQ(JQVInstallProvisioningProfile(profile), 0u);
}

void JQVTest::writeTrustCache(const std::vector<std::string>& executables) {
    std::string text = "# test trust cache\n";
    for (const auto& path : executables) {
        auto bytes = platform::readFile(path);
        ASSERT_TRUE(bytes);
        auto entry = xosign::trustCacheEntry(Data(bytes->begin(), bytes->end()));
        ASSERT_TRUE(entry);
        text += *entry + "\n";
    }
    writeText(platform::DevicePath(platform::jqv::kTrustCacheDevicePath), text);
}

uint32_t JQVTest::validate(const std::string& path, const platform::Dictionary& options) {
    return JQVValidateSignatureAndCopyInfo(path, options, &info_);
}

} // namespace jqvtest
