#include "installhelper/codesigning/ZECodeSigningVerifier.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Hex.h"
#include "tests/platform/jqv/JQVTestFixture.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using platform::Data;
using platform::fs::FileURL;

class TestBundle : public ZECodeSigningBundle {
public:
    explicit TestBundle(std::string path) : path_(std::move(path)) {}
    FileURL bundleURL() const override { return FileURL::fileURLWithPath(path_, true); }
    std::optional<std::string> identifier() const override { return "com.velbin.watchapp"; }
    FileURL executableURL() const override { return FileURL::fileURLWithPath(path_ + "/W"); }

private:
    std::string path_;
};

void writeData(const std::string& path, const Data& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(platform::writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

class ZEStubExecutableTest : public jqvtest::JQVTest {
public:
    // A watch app whose executable is the given file, signed as the phone's developer would.
    std::string watchApp(const Data& executable) {
        std::string app = dir_->path() + "/W.app";
        auto signedFile = xosign::signExecutable(executable, params("com.velbin.watchapp", developer_));
        EXPECT_TRUE(signedFile.ok());
        writeData(app + "/W", *signedFile);
        return app;
    }
    void placeStub(const std::string& app, const Data& stub, const xosign::SignParams& how) {
        auto signedStub = xosign::signExecutable(stub, how);
        ASSERT_TRUE(signedStub.ok());
        writeData(app + "/_DialkitStub/DQ", *signedStub);
    }
    static Data stub(int generation) {
        return xosign::buildSlice(xosign::dialkitStubLayout(generation));
    }
};

TEST_F(ZEStubExecutableTest, BuiltInDigestsAreThoseOfOurStubs) {
    for (int generation : {1, 2}) {
        SCOPED_TRACE(generation);
        std::string path = dir_->path() + "/stub" + std::to_string(generation);
        writeData(path, stub(generation));
        ZESignatureAgnosticHasher hasher(path, std::nullopt);
        ASSERT_TRUE(hasher.performHashWithError(nullptr));
        const auto& builtIn = generation == 1 ? ZECodeSigningVerifier::dialkitV1StubHashes()
                                              : ZECodeSigningVerifier::dialkitV2StubHashes();
        ASSERT_EQ(builtIn.size(), 1u);
        EXPECT_EQ(platform::hexString(builtIn.begin()->second),
                  platform::hexString(hasher.hashes().at(ZESignatureAgnosticHasher::packedNumberForCPUType(12, 12))));
        EXPECT_EQ(builtIn.begin()->first, ZESignatureAgnosticHasher::packedNumberForCPUType(12, 12));
    }
    EXPECT_NE(ZECodeSigningVerifier::dialkitV1StubHashes(), ZECodeSigningVerifier::dialkitV2StubHashes());
}

TEST_F(ZEStubExecutableTest, EachGenerationPassesWithItsBuiltInDigestOnly) {
    TestBundle v1(watchApp(stub(1)));
    platform::Error error;
    EXPECT_TRUE(ZECodeSigningVerifier::validateDialkitV1StubExecutableBundle(v1, &error))
        << error.description();
    EXPECT_FALSE(ZECodeSigningVerifier::validateDialkitV2StubExecutableBundle(v1, &error));
    EXPECT_EQ(error.code(), 72);
    EXPECT_EQ(error.localizedDescription(),
              "Executable at " + v1.executableURL().path() +
                  " did not match stub hash for cputype 12 cpusubtype 12: "
                  "<ad5424c89a251dc9bdff5f095df012fbf94993c6> != "
                  "<e13881e068bffa3ab2b4863465c4f256ab4b5d63>");
}

TEST_F(ZEStubExecutableTest, FailuresAreInvalidStubExecutable) {
    auto other = xosign::sliceLayout(12, 9, false);
    Data twoSlices = xosign::assembleFat({stub(1), xosign::buildSlice(other)});
    auto lacking = xosign::dialkitStubLayout(1);
    lacking.dataSections = {};
    Data modified = stub(1);
    modified[modified.size() - 300] ^= 1;
    struct Case {
        const char* name;
        Data executable;
        std::function<void(ZEStubExecutableTest&, const std::string& app)> arrange;
        const char* description;
    } cases[] = {
        {"an extra slice", twoSlices, nullptr,
         "Did not validate all slice hashes on executable "},
        {"a changed byte", modified, nullptr, "did not match stub hash for cputype 12 cpusubtype 12"},
        {"reference stub signed through a profile", stub(1),
         [](ZEStubExecutableTest& t, const std::string& app) {
             t.installProfile(t.profileFields());
             t.placeStub(app, stub(1), t.params("com.velbin.DQ", t.developer_));
         },
         // Our policy library refuses a developer signer when the software signer is asked for.
         "Failed to verify code signature of "},
        {"reference stub without __dialkit", xosign::buildSlice(lacking),
         [&lacking](ZEStubExecutableTest& t, const std::string& app) {
             t.placeStub(app, xosign::buildSlice(lacking), t.params("com.velbin.DQ", t.software_));
         },
         "does not have required section __dialkit"},
        {"reference stub of another identifier", stub(1),
         [](ZEStubExecutableTest& t, const std::string& app) {
             t.placeStub(app, stub(1), t.params("com.velbin.other", t.software_));
         },
         "had unexpected signing identifier 'com.velbin.other'; expected com.velbin.DQ."},
        {"not an executable", Data(64, 'x'), nullptr, "Unable to compute hash for executable "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshRoot();
        std::string app = c.executable.size() > 64 ? watchApp(c.executable) : dir_->path() + "/W.app";
        if (c.executable.size() <= 64)
            writeData(app + "/W", c.executable);
        if (c.arrange)
            c.arrange(*this, app);
        TestBundle bundle(app);
        platform::Error error;
        EXPECT_FALSE(ZECodeSigningVerifier::validateDialkitV1StubExecutableBundle(bundle, &error));
        EXPECT_EQ(error.domain(), "ZEInstallerErrorDomain");
        EXPECT_EQ(error.code(), 72);
        EXPECT_EQ(error.userInfo().find("LegacyErrorString")->second.asString(), "InvalidStubExecutable");
        EXPECT_NE(error.localizedDescription().find(c.description), std::string::npos)
            << error.localizedDescription();
    }
}

TEST_F(ZEStubExecutableTest, SignedReferenceStubReplacesTheBuiltInDigests) {
    // An executable of our stub's code but another generation's: only the reference stub
    // it carries vouches for it.
    std::string app = watchApp(stub(2));
    placeStub(app, stub(2), params("com.velbin.DQ", software_));
    TestBundle bundle(app);
    platform::Error error;
    EXPECT_TRUE(ZECodeSigningVerifier::validateDialkitV1StubExecutableBundle(bundle, &error))
        << error.description();
}

} // namespace
