/*
 * Builds metadata records or raw property lists in a scratch device root, then checks what reaches
 * the disk and what the reader accepts. Writes go through a staging file that is moved into the
 * container, so the write tests look at both ends: the stored file, and the staging name
 * afterwards. The reading tests skip the writer and store edited dictionaries by hand, because a
 * record made through the constructor could not hold values of the wrong type. Two codes are kept
 * apart on reading: 12 when no dictionary could be read, 29 when one was read but a value in it is
 * not acceptable.
 */
#include "containers/storage/QRVMetadata.h"

#include "containers/front/QRVError.h"
#include "platform/foundation/PropertyList.h"
#include "tests/containers/storage/StorageFixture.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <unistd.h>

using namespace crated;
using platform::Dictionary;
using platform::Error;
using platform::Value;
namespace fs = std::filesystem;

namespace {

// The staging file name contains this UUID, so records made in these tests share one staging name
// per staging directory. The text must parse, since the result is dereferenced without a check.
const platform::Uuid kUuid = *platform::Uuid::parse("6A1D1C9E-0B4E-4F7D-9B8A-2C3D4E5F6071");

class QRVMetadataTest : public storagetest::StorageFixture {
protected:
    // A container directory under the class root of containerClass for the mobile user.
    FileURL container(const char* classPath, const std::string& name = "C0NTAINER") {
        // The class path decides whether the class check passes: class 2 belongs to
        // Data/Application. A directory that already exists is accepted, so asking twice for the
        // same name gives the same container.
        std::string path = at("/private/var/mobile/Containers/") + classPath + "/" + name;
        fs::create_directories(path);
        return FileURL::fileURLWithPath(path, true);
    }

    static Dictionary validDictionary() {
        // Info and the assets directory name are left out: both are optional, and the "valid" case
        // below passes without them. Class 2 and persona 501 fit a container under
        // Data/Application read for user 501.
        return {{kQRVMetadataIdentifierKey, "com.example.app"},
                {kQRVMetadataUUIDKey, kUuid.string()},
                {kQRVMetadataContentClassKey, Value((unsigned long long)2)},
                {kQRVMetadataPersonaKey, Value(501u)}};
    }

    // Returns void because the ASSERT macros can only be used in such functions. A failure here
    // leaves just the helper, not the test that called it.
    static void
    writeFile(const FileURL& url, const Value& contents,
              platform::PropertyListFormat format = platform::PropertyListFormat::Binary) {
        ASSERT_TRUE(platform::writePropertyListFile(url.path() + "/" + kQRVMetadataFileName,
                                                    contents, format));
    }

    static std::shared_ptr<QRVMetadata> record(const FileURL& url) {
        // The owner is 501, the user whose home holds the directory named by stagingPath(), so the
        // two helpers belong together.
        return std::make_shared<QRVMetadata>(501, kUuid, 2, "com.example.app",
                                             Dictionary{{"k", "v"}}, url, std::nullopt);
    }

    // Holds for user 501 only. A record of user 499 is staged under /private/var/root instead, as
    // the next test but one shows.
    std::string stagingPath() const {
        return at("/private/var/mobile/Library/Caches/com.velbin.crated/Staging/temp_metadata-") +
               kUuid.string() + ".plist";
    }
};

} // namespace

TEST_F(QRVMetadataTest, WritesTheFileThroughStagingAndReadsItBack) {
    FileURL url = container("Data/Application");
    auto written = record(url);
    Error error;
    ASSERT_TRUE(written->writeMetadataToDiskWithError(&error)) << error.description();
    // The second write finds the file of the first at its destination and has to replace it; the
    // read below sees the assets name only if it did.
    written->setUserManagedAssetsDirName("com.velbin.UserManagedAssets.abcdef");
    ASSERT_TRUE(written->writeMetadataToDiskWithError(&error)) << error.description();
    // The staged file is moved, not copied, so nothing may remain under the staging name after a
    // successful write.
    EXPECT_FALSE(fs::exists(stagingPath()));

    auto stored = platform::readPropertyListFile(url.path() + "/" + kQRVMetadataFileName);
    ASSERT_TRUE(stored);
    // Identifier, UUID, class, persona, info and assets directory name make six. A further key
    // written to the file breaks this count on purpose.
    EXPECT_EQ(stored->asDictionary().size(), 6u);
    EXPECT_EQ(*stored->find(kQRVMetadataContentClassKey), Value(2));

    auto read = QRVMetadata::readAndValidateMetadataAtUrl(url, 501, true, &error);
    ASSERT_TRUE(read) << error.description();
    EXPECT_EQ(read->identifier(), "com.example.app");
    EXPECT_EQ(read->uuid(), kUuid);
    EXPECT_EQ(read->containerClass(), 2u);
    EXPECT_EQ(read->uid(), 501u);
    EXPECT_EQ(read->url(), url);
    ASSERT_TRUE(read->info());
    EXPECT_EQ(*read->info(), (Dictionary{{"k", "v"}}));
    EXPECT_EQ(read->userManagedAssetsDirName(), "com.velbin.UserManagedAssets.abcdef");
    EXPECT_FALSE(read->transient());
    EXPECT_FALSE(read->existed());
}

TEST_F(QRVMetadataTest, StagingFilesBelowUser501AreInTheGlobalStagingDirectory) {
    FileURL url = container("Data/Application");
    // Writing does not compare class and path: class 12 is stored under Data/Application here
    // without an error.
    auto system = std::make_shared<QRVMetadata>(499, kUuid, 12, "com.velbin.sys", std::nullopt, url,
                                                std::nullopt);
    // Removed first, so that finding the directory again after the write would prove the user's
    // staging area had been used.
    fs::remove_all(at("/private/var/mobile/Library/Caches"));
    Error error;
    ASSERT_TRUE(system->writeMetadataToDiskWithError(&error)) << error.description();
    EXPECT_FALSE(fs::exists(at("/private/var/mobile/Library/Caches")));
    EXPECT_TRUE(fs::is_directory(at("/private/var/root/Library/Caches/com.velbin.crated/Staging")));
}

// The per-user staging directory belongs to the user; a link planted at the staging name
// must not carry root's write elsewhere.
TEST_F(QRVMetadataTest, StagingFileIsMadeAnewNotThroughALink) {
    FileURL url = container("Data/Application");
    std::string victim = at("/private/var/root/victim");
    ASSERT_TRUE(platform::writeFileAtomically(victim, "keep"));
    // Nothing has been staged yet in this test, so the directory must be made before a link can be
    // put in it.
    fs::create_directories(fs::path(stagingPath()).parent_path());
    fs::create_symlink(victim, stagingPath());
    Error error;
    ASSERT_TRUE(record(url)->writeMetadataToDiskWithError(&error)) << error.description();
    // Opening the existing name for writing would have followed the link and replaced "keep" with
    // the property list. The read after it shows that the container still got its own file.
    EXPECT_EQ(*platform::readFile(victim), "keep");
    EXPECT_TRUE(QRVMetadata::readAndValidateMetadataAtUrl(url, 501, true, nullptr));
}

TEST_F(QRVMetadataTest, FailedWriteGives34AndKeepsTheOldFile) {
    FileURL url = container("Data/Application");
    ASSERT_TRUE(record(url)->writeMetadataToDiskWithError(nullptr));
    // The directory "missing" is not created. Staging depends on user and UUID and still works, so
    // the failure comes from the move, as the message confirms.
    auto moved = record(url.URLByAppendingPathComponent("missing", true));
    Error error;
    EXPECT_FALSE(moved->writeMetadataToDiskWithError(&error));
    EXPECT_EQ(error.code(), 34); // kQRVErrorPlistWriteFailed
    EXPECT_NE(error.localizedDescription().find("Failed to move metadata from staging: "),
              std::string::npos);
    // The earlier file in the parent container is still complete and valid after the failed write.
    EXPECT_TRUE(QRVMetadata::readAndValidateMetadataAtUrl(url, 501, true, nullptr));

    // A user without a home has no staging directory: a failure, not a null path.
    auto stranger =
        std::make_shared<QRVMetadata>(777, kUuid, 2, "com.x", std::nullopt, url, std::nullopt);
    EXPECT_FALSE(stranger->writeMetadataToDiskWithError(&error));
    EXPECT_EQ(error.code(), 34); // kQRVErrorPlistWriteFailed
    // The failed move above also gave code 34, so the underlying code 10 is what shows that the
    // missing home was the cause this time.
    ASSERT_TRUE(error.underlyingError());
    EXPECT_EQ(error.underlyingError()->code(), 10); // kQRVErrorInvalidPath
}

// Each case changes a valid dictionary in one place, stores it and reads it back. Type and value
// are checked apart: a class stored as the text "2" fails as "Class", while the numbers 0 and 14
// fail as "Content Class". Likewise a UUID that is a number fails as "UUID String", and text that
// does not parse fails as "UUID: (null)". A persona of text "501" is refused although the message
// then shows 501 on both sides.
TEST_F(QRVMetadataTest, ValidationCases) {
    using Edit = std::function<void(Dictionary&)>;
    // The class with an upper half is 4294967298, whose low 32 bits are 2. It must be refused
    // before any narrowing to 32 bits, or it would pass as class 2.
    struct Case {
        const char* what;
        Edit edit;
        uint32_t expectedUser;
        const char* classPath; // the class root the container lies in
        // When false, class and directory may disagree. The cases with a class number out of range
        // turn it off, so the range check alone has to catch them.
        bool checkClassPath;
        int64_t code; // 0: valid
        // A part of the expected description, not the whole, since the full text goes on with
        // paths that differ per run.
        std::string message;
    } cases[] = {
        {"valid", [](Dictionary&) {}, 501, "Data/Application", true, 0, ""},
        {"no persona key, any user", [](Dictionary& d) { d.erase(kQRVMetadataPersonaKey); }, 777,
         "Data/Application", true, 0, ""},
        {"persona of another user", [](Dictionary&) {}, 502, "Data/Application", true, 29,
         "Incorrect UserId: 501, expecting: 502 for com.example.app at "},
        {"persona as text", [](Dictionary& d) { d[kQRVMetadataPersonaKey] = "501"; }, 501,
         "Data/Application", true, 29, "Incorrect UserId: 501, expecting: 501"},
        {"class 14", [](Dictionary& d) { d[kQRVMetadataContentClassKey] = 14; }, 501,
         "Data/Application", false, 29, "Invalid metadata Content Class: 14 at "},
        {"class 0", [](Dictionary& d) { d[kQRVMetadataContentClassKey] = 0; }, 501,
         "Data/Application", false, 29, "Invalid metadata Content Class: 0 at "},
        {"class with an upper half",
         [](Dictionary& d) { d[kQRVMetadataContentClassKey] = Value((1ull << 32) + 2); }, 501,
         "Data/Application", false, 29, "Invalid metadata Content Class: "},
        {"class as text", [](Dictionary& d) { d[kQRVMetadataContentClassKey] = "2"; }, 501,
         "Data/Application", true, 29, "Invalid metadata Class: 2 at "},
        {"UUID as a number", [](Dictionary& d) { d[kQRVMetadataUUIDKey] = 7; }, 501,
         "Data/Application", true, 29, "Invalid metadata UUID String: 7 at "},
        {"UUID as bad text", [](Dictionary& d) { d[kQRVMetadataUUIDKey] = "not-a-uuid"; }, 501,
         "Data/Application", true, 29, "Invalid metadata UUID: (null) at "},
        {"no identifier", [](Dictionary& d) { d.erase(kQRVMetadataIdentifierKey); }, 501,
         "Data/Application", true, 29, "Invalid metadata Identifier: (null) at "},
        {"info not a dictionary", [](Dictionary& d) { d[kQRVMetadataInfoKey] = "x"; }, 501,
         "Data/Application", true, 29, "Invalid metadata Info: x at "},
        {"assets name not text",
         [](Dictionary& d) { d[kQRVMetadataUserManagedAssetsDirNameKey] = 3; }, 501,
         "Data/Application", true, 29, "Invalid metadata User Managed Dir Name String: 3 at "},
        {"class and path disagree", [](Dictionary&) {}, 501, "Data/AddonKitPlugin", true, 29,
         "Invalid metadata-URLs should match: "},
        {"class and path disagree, unchecked", [](Dictionary&) {}, 501, "Data/AddonKitPlugin",
         false, 0, ""},
        {"unknown keys are ignored", [](Dictionary& d) { d["Extra"] = 1; }, 501, "Data/Application",
         true, 0, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A directory of its own for each case, C0, C1 and so on, so that no case can read the
        // file of the one before it.
        FileURL url = container(c.classPath, "C" + std::to_string(n++));
        Dictionary d = validDictionary();
        c.edit(d);
        writeFile(url, d);
        Error error;
        auto read = QRVMetadata::readAndValidateMetadataAtUrl(url, c.expectedUser, c.checkClassPath,
                                                              &error);
        if (c.code == 0) {
            ASSERT_TRUE(read) << error.description();
            // The user comes from the caller, not from the file: without a persona key the record
            // still reports 777, the user asked for.
            EXPECT_EQ(read->uid(), c.expectedUser);
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_EQ(error.domain(), kQRVErrorDomain);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_NE(error.localizedDescription().find(c.message), std::string::npos)
            << error.localizedDescription();
    }
}

TEST_F(QRVMetadataTest, NothingToReadGives12AndXmlReadsLikeBinary) {
    // The container directory exists but holds no metadata file, which is the plain case of
    // nothing to read.
    FileURL missing = container("Data/Application", "EMPTY");
    Error error;
    EXPECT_FALSE(QRVMetadata::readAndValidateMetadataAtUrl(missing, 501, true, &error));
    EXPECT_EQ(error.code(), 12); // kQRVErrorPlistReadFailed
    EXPECT_EQ(error.localizedDescription(), "Failed to read metadata at URL " + missing.path());

    FileURL array = container("Data/Application", "ARRAY");
    // A well-formed property list whose top level is not a dictionary counts as unreadable, code
    // 12, not as invalid, code 29.
    writeFile(array, platform::Array{1, 2});
    EXPECT_FALSE(QRVMetadata::readAndValidateMetadataAtUrl(array, 501, true, &error));
    EXPECT_EQ(error.code(), 12); // kQRVErrorPlistReadFailed

    FileURL xml = container("Data/Application", "XML");
    // The other tests store the binary format by default; the reader has to accept XML without
    // being told.
    writeFile(xml, validDictionary(), platform::PropertyListFormat::Xml);
    EXPECT_TRUE(QRVMetadata::readAndValidateMetadataAtUrl(xml, 501, true, &error))
        << error.description();
}
