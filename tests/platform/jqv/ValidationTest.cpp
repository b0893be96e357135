#include "tests/platform/jqv/JQVTestFixture.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/jqv/JQV.h"
#include "platform/jqv/TrustStore.h"
#include "platform/foundation/PropertyList.h"
#include "platform/jqv/Certificate.h"
#include "platform/jqv/XOImage.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace platform;
using jqvtest::JQVTest;

namespace {

const Dictionary kSignatureOnly{{kJQVValidationOptionValidateSignatureOnly, true}};
const Dictionary kAllowAdHoc{{kJQVValidationOptionAllowAdHocSigning, true}};
const Dictionary kTrustCacheOnly{{kJQVValidationOptionTrustCacheOnly, true}};
const Dictionary kSoftwareOnly{{kJQVValidationOptionUseSoftwareSigningCert, true}};

void flipByte(const std::string& path, long at) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(at);
    char c = 0;
    f.read(&c, 1);
    c = char(c ^ 0x40);
    f.seekp(at);
    f.write(&c, 1);
}

struct Expected {
    bool byProfile = false;
    bool universal = false;
    bool local = false;
    bool signer = false;
};

struct Case {
    const char* name;
    std::function<std::string(JQVTest&)> arrange; // the path to validate
    Dictionary options;
    uint32_t result;
    Expected info;
};

class ValidationTest : public JQVTest {
public:
    std::string platformApp() { return makeBundle("Clock", params("com.velbin.clock", software_)); }
    std::string developerApp(Dictionary entitlements = {{"application-identifier",
                                                          "TEAM.com.example.app"}}) {
        return makeBundle("App", params("com.example.app", developer_, std::move(entitlements)));
    }
    std::string adHocApp() { return makeBundle("Tool", params("com.velbin.tool", std::nullopt)); }

    void expectInfo(const Case& c) {
        ASSERT_TRUE(info_);
        const Dictionary& info = *info_;
        auto flag = [&](const char* key) {
            auto it = info.find(key);
            return it != info.end() && it->second.isNumber() && it->second.asBool();
        };
        EXPECT_EQ(flag(kJQVValidationInfoValidatedByProfile), c.info.byProfile);
        EXPECT_EQ(flag(kJQVValidationInfoValidatedByUniversalProfile), c.info.universal);
        EXPECT_EQ(flag(kJQVValidationInfoValidatedByLocalProfile), c.info.local);
        EXPECT_EQ(info.count(kJQVValidationInfoSignerCertificate) == 1, c.info.signer);
        ASSERT_TRUE(info.count(kJQVValidationInfoSigningID));
        EXPECT_TRUE(info.at(kJQVValidationInfoSigningID).isString());
    }
};

} // namespace

TEST_F(ValidationTest, EachWayOfVouchingForCodeAndEachWayItFails) {
    const Case cases[] = {
        {"platform-signed", [](JQVTest& t) { return static_cast<ValidationTest&>(t).platformApp(); },
         {}, 0, {.signer = true}},
        {"platform-signed fat, 32- and 64-bit",
         [](JQVTest& t) {
             jqvtest::BundleContents contents;
             contents.slices = {xosign::sliceLayout(12, 9, false), xosign::sliceLayout(16777228, 0, true)};
             return t.makeBundle("Fat", t.params("com.velbin.fat", t.software_), contents);
         },
         {}, 0, {.signer = true}},
        {"profile-signed",
         [](JQVTest& t) {
             t.installProfile(t.profileFields());
             return static_cast<ValidationTest&>(t).developerApp();
         },
         {}, 0, {.byProfile = true, .signer = true}},
        {"universal local profile",
         [](JQVTest& t) {
             auto fields = t.profileFields();
             fields.devices.clear();
             fields.allDevices = true;
             fields.local = true;
             t.installProfile(fields);
             return static_cast<ValidationTest&>(t).developerApp();
         },
         {}, 0, {.byProfile = true, .universal = true, .local = true, .signer = true}},
        {"expired profile",
         [](JQVTest& t) {
             auto fields = t.profileFields();
             fields.expirationDate = Date(fields.expirationDate.secondsSinceReference() - 60 * 86400.0);
             t.installProfile(fields);
             return static_cast<ValidationTest&>(t).developerApp();
         },
         {}, kJQVErrorProfileExpired, {}},
        {"profile of another device",
         [](JQVTest& t) {
             auto fields = t.profileFields();
             fields.devices = {"0000000000000000000000000000000000000000"};
             t.installProfile(fields);
             return static_cast<ValidationTest&>(t).developerApp();
         },
         {}, kJQVErrorProfileWrongDevice, {}},
        {"profile dropped into the store, signed by the developer",
         [](JQVTest& t) {
             auto fields = t.profileFields();
             auto selfMade = xosign::makeProfile(fields, t.developer_);
             jqvtest::writeText(DevicePath(jqv::kProfileStoreDevicePath) + fields.uuid +
                                    ".mobileprovision",
                                std::string(selfMade->begin(), selfMade->end()));
             return static_cast<ValidationTest&>(t).developerApp();
         },
         {}, kJQVErrorNoProfile, {}},
        {"developer without profile",
         [](JQVTest& t) { return static_cast<ValidationTest&>(t).developerApp(); }, {},
         kJQVErrorNoProfile, {}},
        {"entitlement the profile does not grant",
         [](JQVTest& t) {
             t.installProfile(t.profileFields());
             return static_cast<ValidationTest&>(t).developerApp(
                 {{"application-identifier", "TEAM.com.example.app"},
                  {"com.velbin.private.Bundlewright.allowed", true}});
         },
         {}, kJQVErrorEntitlementsNotAllowed, {}},
        {"profile-signed, software signer demanded",
         [](JQVTest& t) {
             t.installProfile(t.profileFields());
             return static_cast<ValidationTest&>(t).developerApp();
         },
         kSoftwareOnly, kJQVErrorSoftwareSignerRequired, {}},
        {"ad hoc without allowance",
         [](JQVTest& t) { return static_cast<ValidationTest&>(t).adHocApp(); }, {},
         kJQVErrorAdHocNotAllowed, {}},
        {"ad hoc with allowance", [](JQVTest& t) { return static_cast<ValidationTest&>(t).adHocApp(); },
         kAllowAdHoc, 0, {}},
        {"ad hoc, trust cache only, listed",
         [](JQVTest& t) {
             auto app = static_cast<ValidationTest&>(t).adHocApp();
             t.writeTrustCache({app + "/Tool"});
             return app;
         },
         kTrustCacheOnly, 0, {}},
        {"platform-signed, trust cache only, not listed",
         [](JQVTest& t) { return static_cast<ValidationTest&>(t).platformApp(); }, kTrustCacheOnly,
         kJQVErrorNotInTrustCache, {}},
        {"listed, then re-signed with other entitlements",
         [](JQVTest& t) {
             auto app = static_cast<ValidationTest&>(t).adHocApp();
             t.writeTrustCache({app + "/Tool"});
             EXPECT_TRUE(xosign::signBundle(
                 app, t.params("com.velbin.tool", std::nullopt, {{"platform-application", true}})));
             return app;
         },
         kTrustCacheOnly, kJQVErrorNotInTrustCache, {}},
        {"listed content re-signed by a stranger",
         [](JQVTest& t) {
             auto app = static_cast<ValidationTest&>(t).adHocApp();
             t.writeTrustCache({app + "/Tool"});
             auto key = xosign::generateKey();
             auto stranger = xosign::issueCertificate({"Velbin", {"Velbin"}, {}}, *key, nullptr);
             EXPECT_TRUE(xosign::signBundle(app, t.params("com.velbin.tool", *stranger)));
             return app;
         },
         kTrustCacheOnly, kJQVErrorSignerUntrusted, {}},
        {"platform-signed and listed, trust cache only",
         [](JQVTest& t) {
             auto app = static_cast<ValidationTest&>(t).platformApp();
             t.writeTrustCache({app + "/Clock"});
             return app;
         },
         kTrustCacheOnly, 0, {.signer = true}},
        {"one code byte changed",
         [](JQVTest& t) {
             auto app = static_cast<ValidationTest&>(t).platformApp();
             flipByte(app + "/Clock", 600);
             return app;
         },
         {}, kJQVErrorCodeModified, {}},
        {"a resource changed",
         [](JQVTest& t) {
             auto app = static_cast<ValidationTest&>(t).platformApp();
             jqvtest::writeText(app + "/icon.png", "another icon");
             return app;
         },
         {}, kJQVErrorResourcesModified, {}},
        {"a resource changed, signature only",
         [](JQVTest& t) {
             auto app = static_cast<ValidationTest&>(t).platformApp();
             jqvtest::writeText(app + "/icon.png", "another icon");
             return app;
         },
         kSignatureOnly, 0, {.signer = true}},
        {"a resource added",
         [](JQVTest& t) {
             auto app = static_cast<ValidationTest&>(t).platformApp();
             jqvtest::writeText(app + "/Base.lproj/Extra.strings", "extra");
             return app;
         },
         {}, kJQVErrorResourcesModified, {}},
        {"unsigned executable",
         [](JQVTest& t) {
             std::string path = DevicePath("/usr/bin/plain");
             auto xo = xosign::buildXO({xosign::SliceLayout{}});
             jqvtest::writeText(path, std::string(xo.begin(), xo.end()));
             (void)t;
             return path;
         },
         kAllowAdHoc, kJQVErrorNotSigned, {}},
        {"signer outside the platform root",
         [](JQVTest& t) {
             auto key = xosign::generateKey();
             auto stranger = xosign::issueCertificate(
                 {"Velbin Software Signing", {"Velbin"}, {jqv::kSoftwareSigningUsage}}, *key, nullptr);
             return t.makeBundle("Stranger", t.params("com.velbin.stranger", *stranger));
         },
         {}, kJQVErrorSignerUntrusted, {}},
        {"no such bundle", [](JQVTest&) { return DevicePath("/Applications/Missing.app"); }, {},
         jqv::posixError(ENOENT), {}},
        {"Info.plist names an executable outside the bundle",
         [](JQVTest& t) {
             auto app = static_cast<ValidationTest&>(t).platformApp();
             EXPECT_TRUE(writePropertyListFile(app + "/Info.plist",
                                               Dictionary{{"BQBundleExecutable", "../Clock.app/Clock"}},
                                               PropertyListFormat::Xml));
             return app;
         },
         {}, kJQVErrorBundleMalformed, {}},
        {"executable is a link to another bundle's",
         [](JQVTest& t) {
             auto clock = static_cast<ValidationTest&>(t).platformApp();
             auto app = t.makeBundle("Linker", t.params("com.velbin.linker", std::nullopt));
             std::filesystem::remove(app + "/Linker");
             std::filesystem::create_symlink(clock + "/Clock", app + "/Linker");
             return app;
         },
         kSignatureOnly, kJQVErrorBundleMalformed, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshRoot();
        std::string path = c.arrange(*this);
        uint32_t result = validate(path, c.options);
        EXPECT_EQ(result, c.result) << std::hex << result << ": " << JQVCopyErrorStringForErrorCode(result);
        if (result != 0) {
            EXPECT_FALSE(info_);
        } else if (c.result == 0) {
            expectInfo(c);
        }
    }
}

TEST_F(ValidationTest, InfoCarriesTheSignersIdentityAndEntitlements) {
    Dictionary entitlements{{"application-identifier", "TEAM.com.example.app"},
                            {"keychain-access-groups", Array{"TEAM.shared"}}};
    installProfile(profileFields());
    ASSERT_EQ(validate(developerApp(entitlements)), 0u);
    EXPECT_EQ(info_->at(kJQVValidationInfoSigningID), Value("com.example.app"));
    EXPECT_EQ(info_->at(kJQVValidationInfoEntitlements), Value(entitlements));
    EXPECT_EQ(info_->at(kJQVValidationInfoSignerCertificate), Value(developer_.chain.front()));
}

TEST_F(ValidationTest, AProfileLapsesWhenThePlatformClockPassesItsExpiry) {
    auto clock = Clock::installManual();
    auto now = std::chrono::system_clock::now();
    clock->setWallNow(now);
    installProfile(profileFields());
    std::string app = developerApp();
    EXPECT_EQ(validate(app), 0u);
    clock->setWallNow(now + std::chrono::hours(24 * 31));
    EXPECT_EQ(validate(app), kJQVErrorProfileExpired);
}

TEST_F(ValidationTest, DetachedSignatureVouchesForResourcesTheEmbeddedOneNoLongerSeals) {
    std::string app = platformApp();
    jqvtest::writeText(app + "/icon.png", "updated by the system");
    ASSERT_EQ(validate(app, kSignatureOnly), 0u);
    ASSERT_EQ(validate(app), kJQVErrorResourcesModified);
    auto detached = xosign::detachedSignature(app, params("com.velbin.clock", software_));
    ASSERT_TRUE(detached);
    Dictionary second{{kJQVValidationOptionValidateSignatureOnly, false},
                      {kJQVValidationOptionAllowAdHocSigning, false},
                      {kJQVValidationOptionDetachedSignature, *detached},
                      {kJQVValidationOptionUseSoftwareSigningCert, true}};
    EXPECT_EQ(validate(app, second), 0u);

    auto byDeveloper = xosign::detachedSignature(app, params("com.velbin.clock", developer_));
    second[kJQVValidationOptionDetachedSignature] = *byDeveloper;
    EXPECT_EQ(validate(app, second), kJQVErrorSoftwareSignerRequired);

    jqvtest::BundleContents otherCode;
    otherCode.slices.front().code = Data(4096, 0x77);
    std::string other = makeBundle("Other", params("com.velbin.other", software_), otherCode);
    auto foreign = xosign::detachedSignature(other, params("com.velbin.other", software_));
    second[kJQVValidationOptionDetachedSignature] = *foreign;
    EXPECT_EQ(validate(app, second), kJQVErrorCodeModified);

    second[kJQVValidationOptionDetachedSignature] = "not data";
    EXPECT_EQ(validate(app, second), kJQVErrorInvalidArgument);
}

TEST_F(ValidationTest, ReSigningKeepsTheSliceCodeHashes) {
    auto file = xosign::buildXO({xosign::sliceLayout(12, 9, false), xosign::sliceLayout(16777228, 0, true)});
    auto adHoc = xosign::signExecutable(file, params("a", std::nullopt));
    auto signedOnce = xosign::signExecutable(*adHoc, params("a.much.longer.identifier", software_,
                                                              {{"key", "value"}}));
    ASSERT_TRUE(adHoc && signedOnce);
    auto a = jqv::XOImage::parse(*adHoc), b = jqv::XOImage::parse(*signedOnce);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->slices().size(), 2u);
    EXPECT_NE(a->slices()[0].signatureSize, b->slices()[0].signatureSize);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(*jqv::sliceCodeHash(*adHoc, a->slices()[i]),
                  *jqv::sliceCodeHash(*signedOnce, b->slices()[i]));
}
