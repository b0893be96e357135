/*
 * Builds and signs small bundles, runs the verifier over them and checks the resulting error,
 * signing record and log. A test selects checks through setters, calls performValidationWithError,
 * and then reads signingInfo. The fixture routes the installer's log into a capture, which lets
 * validations() count how many passes a single call made. The mapping from setters to library
 * options is compared directly, with no bundle on disk.
 */
#include "installhelper/codesigning/ZECodeSigningVerifier.h"
#include "installhelper/config/ZEGlobalConfiguration.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/jqv/Certificate.h"
#include "platform/jqv/JQV.h"
#include "platform/stats/TYClient.h"
#include "tests/installhelper/ZELogCapture.h"
#include "tests/platform/jqv/JQVTestFixture.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

using platform::Data;
using platform::Dictionary;
using platform::fs::FileURL;

// The identifier is given by the test and need not equal the one the code was signed with.
// executableURL is a fixed name as well, not the app + "/Tool" path that the trust cache tests
// list.
class TestBundle : public ZECodeSigningBundle {
public:
    TestBundle(std::string path, std::string identifier)
        : path_(std::move(path)), identifier_(std::move(identifier)) {}
    FileURL bundleURL() const override { return FileURL::fileURLWithPath(path_, true); }
    std::optional<std::string> identifier() const override { return identifier_; }
    FileURL executableURL() const override { return FileURL::fileURLWithPath(path_ + "/exe"); }

private:
    std::string path_, identifier_;
};

// The verifier against the policy library on a fresh root, with the installer's log open at
// level 7 so that each validation it asks for is seen.
class ZECodeSigningVerifierTest : public jqvtest::JQVTest {
public:
    // The base fixture goes first, and the log handle is published only once it is open.
    void SetUp() override {
        JQVTest::SetUp();
        handle_ = QLLogOpen("com.velbin.Bundlewright", 7);
        gLogHandle.store(handle_);
    }
    void TearDown() override {
        // Withdraw the handle before closing it; in the other order a log call in between could
        // use a closed handle.
        gLogHandle.store(nullptr);
        QLLogClose(handle_);
    }

    std::shared_ptr<ZECodeSigningVerifier> verifier(const std::string& app, const std::string& id) {
        return ZECodeSigningVerifier::codeSigningVerifierForBundle(
            std::make_shared<TestBundle>(app, id));
    }
    // A platform app whose icon changed after signing: only a detached signature seals it now.
    std::string updatedSystemApp() {
        std::string app = makeBundle("Clock", params("com.velbin.clock", software_));
        jqvtest::writeText(app + "/icon.png", "updated by the system");
        return app;
    }
    void writeDetached(const std::string& app, const std::string& id) {
        // The signature covers the bundle as it stands at this moment, so call this after the last
        // intended change to its files. Any sealed file altered later no longer agrees with it.
        auto detached = xosign::detachedSignature(app, params(id, software_));
        ASSERT_TRUE(detached.ok());
        auto& configuration = installhelper::ZEGlobalConfiguration::sharedInstance();
        // The file is named by the bare identifier, with no suffix. That name ties the signature
        // to a bundle, so id must equal the identifier handed to verifier().
        jqvtest::writeText(configuration.systemAppDetachedSignaturesDirectory().path() + "/" + id,
                           std::string(detached->begin(), detached->end()));
    }
    // Issues a software signing certificate under the fixture's root. An empty common name or
    // organization list is accepted here, which is how the unusable signers further down are made.
    // The checks are EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    xosign::Identity signer(const std::string& commonName, std::vector<std::string> organizations) {
        auto root = xosign::loadIdentity(certificatesDir(), xosign::kRootIdentity);
        auto key = xosign::generateKey();
        EXPECT_TRUE(root.ok() && key.ok());
        xosign::CertificateRequest request;
        request.commonName = commonName;
        request.organizations = std::move(organizations);
        request.usages = {platform::jqv::kSoftwareSigningUsage};
        auto identity = xosign::issueCertificate(request, *key, &*root);
        EXPECT_TRUE(identity.ok());
        return *identity;
    }
    // Counts log lines that begin with either of two messages, one for a signature pass and one
    // for a detached resource pass. The log grows through the whole test, so a test that validates
    // more than once takes the count before a call and subtracts it. Rewording either message in
    // the verifier would make this count too low.
    size_t validations() const {
        size_t n = 0;
        for (const auto& line : log_.lines())
            n += line.message.find("Verifying signature of ") == 0 ||
                 line.message.find("Verifying resources using detached signature for ") == 0;
        return n;
    }

    installhelpertest::ZELogCapture log_;
    QLLogHandle* handle_ = nullptr;
};

TEST_F(ZECodeSigningVerifierTest, OptionsFollowTheFlags) {
    struct Case {
        const char* name;
        std::function<void(ZECodeSigningVerifier&)> set;
        // ValidateSignatureOnly becomes false in just one combination: resources wanted and no
        // detached signature in use. With a detached signature it stays true even when resources
        // are wanted, because a separate second pass checks them. The other three options each
        // follow their own setter, and only resource error logging starts out true.
        Dictionary options;
    } cases[] = {
        {"defaults", [](ZECodeSigningVerifier&) {},
         {{kJQVValidationOptionValidateSignatureOnly, true},
          {kJQVValidationOptionLogResourceErrors, true},
          {kJQVValidationOptionAllowAdHocSigning, false},
          {kJQVValidationOptionOnlineAuthorization, false}}},
        {"resources", [](ZECodeSigningVerifier& v) { v.setValidateResources(true); },
         {{kJQVValidationOptionValidateSignatureOnly, false},
          {kJQVValidationOptionLogResourceErrors, true},
          {kJQVValidationOptionAllowAdHocSigning, false},
          {kJQVValidationOptionOnlineAuthorization, false}}},
        {"resources by detached signature",
         [](ZECodeSigningVerifier& v) {
             v.setValidateResources(true);
             v.setValidateUsingDetachedSignature(true);
             v.setLogResourceVerificationErrors(false);
         },
         {{kJQVValidationOptionValidateSignatureOnly, true},
          {kJQVValidationOptionLogResourceErrors, false},
          {kJQVValidationOptionAllowAdHocSigning, false},
          {kJQVValidationOptionOnlineAuthorization, false}}},
        {"detached signature alone",
         [](ZECodeSigningVerifier& v) { v.setValidateUsingDetachedSignature(true); },
         {{kJQVValidationOptionValidateSignatureOnly, true},
          {kJQVValidationOptionLogResourceErrors, true},
          {kJQVValidationOptionAllowAdHocSigning, false},
          {kJQVValidationOptionOnlineAuthorization, false}}},
        {"ad hoc, online",
         [](ZECodeSigningVerifier& v) {
             v.setAllowAdhocSigning(true);
             v.setPerformOnlineAuthorization(true);
         },
         {{kJQVValidationOptionValidateSignatureOnly, true},
          {kJQVValidationOptionLogResourceErrors, true},
          {kJQVValidationOptionAllowAdHocSigning, true},
          {kJQVValidationOptionOnlineAuthorization, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The path need not exist: making a verifier and reading its options does not touch the
        // bundle.
        auto v = verifier("/nowhere", "com.velbin.x");
        c.set(*v);
        EXPECT_EQ(v->_validationOptions(), c.options);
    }
}

TEST_F(ZECodeSigningVerifierTest, ResourcesAreCheckedOnlyWhenAskedAndThenByTheDetachedSignature) {
    std::string app = updatedSystemApp();
    auto signatureOnly = verifier(app, "com.velbin.clock");
    platform::Error error;
    // The changed icon goes unnoticed here, since a signature-only pass does not compare resources
    // with their seal.
    ASSERT_TRUE(signatureOnly->performValidationWithError(&error)) << error.description();
    EXPECT_EQ(validations(), 1u);

    auto resources = verifier(app, "com.velbin.clock");
    resources->setValidateResources(true);
    EXPECT_FALSE(resources->performValidationWithError(&error));
    EXPECT_EQ(error.code(), 13);
    // Code 13 is the installer's own error; the library's exact reason travels in userInfo under
    // ZELibJQVErrorNumberKey.
    EXPECT_EQ(error.userInfo().at(ZELibJQVErrorNumberKey).asUInt(), kJQVErrorResourcesModified);

    // A missing detached file: the signature alone was checked, then 129.
    auto detached = verifier(app, "com.velbin.clock");
    detached->setValidateResources(true);
    detached->setValidateUsingDetachedSignature(true);
    // The two verifiers above have already logged passes, so only the growth from this point
    // belongs to the call below.
    size_t before = validations();
    EXPECT_FALSE(detached->performValidationWithError(&error));
    EXPECT_EQ(error.code(), 129);
    EXPECT_EQ(validations() - before, 1u);
    ASSERT_TRUE(error.underlyingError());

    // With the system's detached signature the first call is signature only, the second
    // seals the resources.
    writeDetached(app, "com.velbin.clock");
    before = validations();
    // The same verifier is run again after its failure. The detached file did not exist when the
    // setters were called, so it has to be looked up during each run rather than at configuration.
    ASSERT_TRUE(detached->performValidationWithError(&error)) << error.description();
    EXPECT_EQ(validations() - before, 2u);
    EXPECT_EQ(detached->signingInfo()->codeInfoIdentifier(), "com.velbin.clock");

    // The detached signature was made over the previous icon. Its file is still present, so the
    // failure is now a broken seal with the library's number, not 129.
    jqvtest::writeText(app + "/icon.png", "changed again");
    EXPECT_FALSE(detached->performValidationWithError(&error));
    EXPECT_EQ(error.userInfo().at(ZELibJQVErrorNumberKey).asUInt(), kJQVErrorResourcesModified);

    // An identifier that is not a file name never reaches outside the directory.
    auto escaping = verifier(app, "../../../Applications/Clock.app/Info.plist");
    escaping->setValidateResources(true);
    escaping->setValidateUsingDetachedSignature(true);
    EXPECT_FALSE(escaping->performValidationWithError(&error));
    // The code is the same as for a missing file, so a caller cannot tell the two cases apart by
    // it.
    EXPECT_EQ(error.code(), 129);
}

TEST_F(ZECodeSigningVerifierTest, TrustCacheCheckYieldsAnAdHocRecordWithoutPermission) {
    std::string app = makeBundle("Tool", params("com.velbin.tool", std::nullopt));
    // The bundle is signed without an identity, so the trust cache entry for its executable is
    // what vouches for it.
    writeTrustCache({app + "/Tool"});
    auto v = verifier(app, "com.velbin.tool");
    v->setVerifyTrustCachePresence(true);
    platform::Error error;
    ASSERT_TRUE(v->performValidationWithError(&error)) << error.description();
    // No test line called setAllowAdhocSigning: the verifier switched it on itself when it found
    // the code in the trust cache. That is also why the record may lack a signer here, while the
    // same bundle fails in UnusableSignerIsApplicationVerificationFailed, where the presence check
    // is not requested.
    EXPECT_TRUE(v->allowAdhocSigning());
    EXPECT_TRUE(v->signingInfo()->isAdHocSigned());
    EXPECT_FALSE(v->signingInfo()->signerIdentity());
    EXPECT_FALSE(v->signingInfo()->signerOrganization());
}

TEST_F(ZECodeSigningVerifierTest, RecordOfTheSigner) {
    Dictionary entitlements{{"platform-application", true}};
    // The certificate names two organizations. The record keeps the first, "Velbin", and the
    // choice is reported at notice level instead of failing the validation.
    std::string app = makeBundle("Two", params("com.velbin.two", signer("Velbin Two", {"Velbin", "Other Org"}),
                                               entitlements));
    auto v = verifier(app, "com.velbin.two");
    platform::Error error;
    ASSERT_TRUE(v->performValidationWithError(&error)) << error.description();
    const auto& info = *v->signingInfo();
    EXPECT_EQ(info.signerIdentity(), "Velbin Two");
    EXPECT_EQ(info.signerOrganization(), "Velbin");
    EXPECT_EQ(info.entitlements(), entitlements);
    EXPECT_FALSE(info.validatedByProfile());
    EXPECT_FALSE(info.isAdHocSigned());
    EXPECT_TRUE(log_.has("Multiple signer organizations found for ", kZELogLevelNotice));
}

TEST_F(ZECodeSigningVerifierTest, UniversalProfileCountsAnXRRInstall) {
    // Read the counter first and compare with before + 1, because it need not start at zero.
    int64_t before = TYClientCopyValueForScalarKey("com.velbin.Berthkit.XRRInstallCounter");
    auto fields = profileFields();
    // A profile for all devices, with the device list emptied, is what makes the record say XRR as
    // well as profile. It has to be installed before the validation runs.
    fields.allDevices = true;
    fields.devices.clear();
    installProfile(fields);
    std::string app = makeBundle("App", params("com.example.app", developer_,
                                               {{"application-identifier", "TEAM.com.example.app"}}));
    auto v = verifier(app, "com.example.app");
    platform::Error error;
    ASSERT_TRUE(v->performValidationWithError(&error)) << error.description();
    EXPECT_TRUE(v->signingInfo()->validatedByProfile());
    EXPECT_TRUE(v->signingInfo()->validatedByXRR());
    EXPECT_EQ(TYClientCopyValueForScalarKey("com.velbin.Berthkit.XRRInstallCounter"), before + 1);
}

TEST_F(ZECodeSigningVerifierTest, UnusableSignerIsApplicationVerificationFailed) {
    struct Case {
        const char* name;
        // A function rather than a path, because the bundle can only be built once the fixture is
        // set up; the loop calls it with the running test. The three bundles fail for different
        // reasons but yield the same code, legacy string and library number, so the description
        // alone tells them apart.
        std::function<std::string(ZECodeSigningVerifierTest&)> app;
        const char* description;
    } cases[] = {
        {"ad hoc, vouched for by the trust cache only",
         [](ZECodeSigningVerifierTest& t) {
             // The bundle and cache entry match those of the trust cache test, but
             // setVerifyTrustCachePresence is not called. The verifier therefore still expects a
             // signer and finds none to extract.
             std::string app = t.makeBundle("Tool", t.params("com.velbin.tool", std::nullopt));
             t.writeTrustCache({app + "/Tool"});
             return app;
         },
         "Failed to extract signer identity from "},
        {"no organization",
         [](ZECodeSigningVerifierTest& t) {
             return t.makeBundle("NoOrg", t.params("com.velbin.noorg", t.signer("Velbin", {})));
         },
         "Could not extract signer organizations for "},
        {"no common name",
         [](ZECodeSigningVerifierTest& t) {
             return t.makeBundle("NoName", t.params("com.velbin.noname", t.signer("", {"Velbin"})));
         },
         "Could not extract signer identity for "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = verifier(c.app(*this), "com.velbin.x");
        platform::Error error;
        EXPECT_FALSE(v->performValidationWithError(&error));
        EXPECT_EQ(error.code(), 13);
        EXPECT_EQ(error.userInfo().at("LegacyErrorString").asString(), "ApplicationVerificationFailed");
        EXPECT_EQ(error.userInfo().at(ZELibJQVErrorNumberKey).asUInt(), 0xE8008001u);
        // Position 0 means the description starts with the expected text; whatever follows it is
        // not compared.
        EXPECT_EQ(error.localizedDescription().find(c.description), 0u) << error.localizedDescription();
        // A failed validation leaves no record, so signingInfo must be tested before it is
        // dereferenced.
        EXPECT_FALSE(v->signingInfo());
    }
}

TEST_F(ZECodeSigningVerifierTest, LibraryResultTexts) {
    // Three sources of text are tried: a number the library knows takes the library's own string,
    // 0xC002 is read as 0xC000 plus errno 2 and takes the strerror text, and 5 fits neither and is
    // printed in hexadecimal.
    EXPECT_EQ(ZECodeSigningVerifier::errorStringForJQVError(0xE8008001),
              JQVCopyErrorStringForErrorCode(0xE8008001));
    EXPECT_EQ(ZECodeSigningVerifier::errorStringForJQVError(0x0000C002),
              std::string("POSIX error 2 (") + std::strerror(2) + ")");
    EXPECT_EQ(ZECodeSigningVerifier::errorStringForJQVError(5), "Unknown error: 0x5");

    platform::Error error;
    std::string app = makeBundle("Tool", params("com.velbin.tool", std::nullopt));
    // With neither permission for ad hoc code nor a trust cache entry, the library itself refuses
    // the bundle. The whole description is fixed here: path, number in lower-case hexadecimal,
    // then the library's text in parentheses.
    EXPECT_FALSE(verifier(app, "com.velbin.tool")->performValidationWithError(&error));
    EXPECT_EQ(error.localizedDescription(),
              "Failed to verify code signature of " + app + " : 0xe8008009 (" +
                  JQVCopyErrorStringForErrorCode(kJQVErrorAdHocNotAllowed) + ")");
}

} // namespace
