/*
 * Exercises how content received from the phone is stored in an app's container: files,
 * application contexts, user infos and the results of the app's own transfers. Each test builds a
 * container in a temporary folder, puts a delivery in place, calls the store and then inspects the
 * disk and the content index. The outcomes matter to the caller: Stored and Duplicate tell a first
 * delivery from a repeat, Refused marks input or a container that is not accepted, and Failed a
 * store that could not be completed. Many tests first arrange links, leftovers or blocking folders
 * to check what stays untouched or is undone.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "connectivity/daemon/TQDContentStore.h"
#include "platform/archiver/JXKeyedUnarchiver.h"
#include "platform/fs/ProtectionClass.h"
#include "platform/tetherlink/TQContainerFolders.h"
#include "platform/tetherlink/TQError.h"
#include "platform/tetherlink/TQHelpers.h"
#include "platform/tetherlink/TQNames.h"
#include "tests/platform/fs/XattrSupport.h"
#include "tests/support/TempDir.h"

namespace {

using connectivity::TQDContentStore;
using Outcome = TQDContentStore::Outcome;
using platform::fs::FileURL;
using namespace platform::tetherlink;

constexpr const char* kPairing = "pairing-1";
constexpr const char* kID = "0F8FAD5B-D9CB-469F-A165-70867728950E";

// A missing file reads as an empty string, so a comparison with expected text fails instead of
// stopping the test.
std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// lstat looks at the entry itself, so a link counts as existing even when its target does not.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// An app's container beside a folder outside it, and a spooled file as the link delivers it.
class TQDContentStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        mkdir(container().c_str(), 0755);
        mkdir(root.file("outside").c_str(), 0755);
        std::ofstream(spooled) << "photo bytes";
    }
    std::string container() const { return root.file("container"); }
    // Takes one of the layout functions and applies it to this container and pairing. The result
    // ends in a slash, so a name can be appended directly.
    std::string folder(FileURL (*function)(const FileURL&, const std::string&)) const {
        return function(FileURL::fileURLWithPath(container() + "/", true), kPairing).path() + "/";
    }
    // The app plants a link where a folder of the layout goes.
    void plantLink(FileURL (*function)(const FileURL&, const std::string&)) {
        std::string path = folder(function);
        // Without its trailing slash the path names the link itself, and the search for the parent
        // finds the folder above it.
        path.pop_back();
        std::string parent = path.substr(0, path.find_last_of('/'));
        // Only the parents are real folders; the last component is left free for the link.
        ASSERT_EQ(system(("mkdir -p '" + parent + "'").c_str()), 0);
        ASSERT_EQ(symlink(root.file("outside").c_str(), path.c_str()), 0);
    }
    bool outsideIsEmpty() const {
        // ls -A lists hidden entries too, so a leftover partial folder whose name starts with a
        // dot would also be noticed.
        return system(("test -z \"$(ls -A '" + root.file("outside") + "')\"").c_str()) == 0;
    }

    // Declared first because the two members below are initialized from it.
    testsupport::TempDir root{"contentstore"};
    std::string spooled = root.file("photo.jpg");
    // The index lives outside the container. Its folder is not created here; tests that expect an
    // entry create it themselves.
    TQContentIndex index{root.path(), "index"};
};

TEST_F(TQDContentStoreTest, StoresAFileWithItsDescriptionAndIndexEntry) {
    mkdir(root.file("index").c_str(), 0755);
    auto userInfo = TQDataFromUserInfo({{"kind", "photo"}});
    ASSERT_TRUE(userInfo.ok());
    TQDContentStore store(container(), kPairing);
    auto stored = store.storeFile(spooled, kID, *userInfo, &index);
    ASSERT_EQ(stored.outcome, Outcome::Stored);

    const std::string file = folder(TQTransferredFilesURLInContainer) + kID + "/photo.jpg";
    EXPECT_EQ(contents(file), "photo bytes");
    // A successful store consumes the spooled file, which is why tests that store repeatedly write
    // it anew.
    EXPECT_FALSE(exists(spooled));
    std::ifstream in(folder(TQSessionFilesURLInContainer) + kID + "/" + TQSessionFilePersistentFileName,
                     std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    platform::Data archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto sessionFile = platform::archiver::JXKeyedUnarchiver::unarchivedObjectOfClass<TQSessionFile>(archive);
    ASSERT_TRUE(sessionFile.ok());
    EXPECT_EQ((*sessionFile)->identifier, kID);
    ASSERT_TRUE((*sessionFile)->relativePath);
    // The recorded path is relative to the container, so prefixing the container has to give the
    // stored file.
    EXPECT_EQ(container() + "/" + *(*sessionFile)->relativePath, file);
    ASSERT_TRUE((*sessionFile)->userInfo());
    EXPECT_EQ((*sessionFile)->userInfo()->at("kind").asString(), "photo");
    EXPECT_EQ(index.contentIdentifiers(), std::vector<std::string>{kID});

    // Checked only where the file system supports user attributes; elsewhere the class could not
    // be read back.
    if (fstest::userXattrsSupported(root.path())) {
        int fd = open(file.c_str(), O_RDONLY);
        // Starts at a value that matches no expected class, so a read that sets nothing fails the
        // comparison.
        int32_t protectionClass = -1;
        platform::fs::getProtectionClass(fd, &protectionClass);
        close(fd);
        EXPECT_EQ(protectionClass, platform::fs::kProtectionClassC);
    }

    // The same file again is a duplicate: nothing touched.
    std::ofstream(spooled) << "again";
    EXPECT_EQ(store.storeFile(spooled, kID, std::nullopt, &index).outcome, Outcome::Duplicate);
    EXPECT_EQ(contents(file), "photo bytes");
    EXPECT_TRUE(exists(spooled));
}

TEST_F(TQDContentStoreTest, RefusesIdentifiersThatAreNotUUIDs) {
    TQDContentStore store(container(), kPairing);
    // The last entry has the length and dashes of a UUID and differs only in its final character,
    // so a check of the layout alone would let it through.
    for (const char* identifier : {"../x", "a/b", "abc", "", "0F8FAD5B-D9CB-469F-A165-70867728950/"}) {
        SCOPED_TRACE(identifier);
        EXPECT_EQ(store.storeFile(spooled, identifier, std::nullopt, &index).outcome, Outcome::Refused);
    }
    EXPECT_TRUE(exists(spooled));
    // Refusal comes before any folder of the layout is created.
    EXPECT_FALSE(exists(container() + "/Library"));
    // The pairing identifier becomes part of the paths as well, so it is held to a check of its
    // own.
    EXPECT_FALSE(TQDContentStore(container(), "../x").isUsable());
}

TEST_F(TQDContentStoreTest, LinksPlantedInTheContainerAreNeverFollowed) {
    plantLink(TQTransferredFilesURLInContainer);
    plantLink(TQInboxAppContextFolderURLInContainer);
    TQDContentStore store(container(), kPairing);
    // The identifier is valid here, so the outcome is Failed and not Refused: the store stops at
    // the link while working on the disk.
    EXPECT_EQ(store.storeFile(spooled, kID, std::nullopt, &index).outcome, Outcome::Failed);
    EXPECT_EQ(store.storeAppContext({1, 2, 3}), Outcome::Failed);
    EXPECT_TRUE(outsideIsEmpty());
    EXPECT_TRUE(exists(spooled)); // left for the spool, since the link delivers it again
    EXPECT_TRUE(index.contentIdentifiers().empty());
}

TEST_F(TQDContentStoreTest, ALinkAtTheContextFileIsReplacedNotWrittenThrough) {
    std::ofstream(root.file("outside/secret")) << "secret";
    std::string contextFolder = folder(TQInboxAppContextFolderURLInContainer);
    ASSERT_EQ(system(("mkdir -p '" + contextFolder + "'").c_str()), 0);
    std::string file = contextFolder + TQApplicationContextFileName;
    ASSERT_EQ(symlink(root.file("outside/secret").c_str(), file.c_str()), 0);
    TQDContentStore store(container(), kPairing);
    // The first store has to replace the link with a regular file, and the second has to replace
    // that file. Writing through the link would have changed "secret" instead.
    ASSERT_EQ(store.storeAppContext({'o', 'n', 'e'}), Outcome::Stored);
    ASSERT_EQ(store.storeAppContext({'t', 'w', 'o'}), Outcome::Stored);
    EXPECT_EQ(contents(file), "two");
    EXPECT_EQ(contents(root.file("outside/secret")), "secret");
}

// When the description cannot be written, the file folder goes and the index entry is taken back.
TEST_F(TQDContentStoreTest, AFailedDescriptionUndoesTheStore) {
    mkdir(root.file("index").c_str(), 0755);
    // A non-empty folder sits where the description file belongs, so neither a rename nor a plain
    // unlink can clear the way.
    std::string blocker = folder(TQSessionFilesURLInContainer) + kID + "/" + TQSessionFilePersistentFileName;
    ASSERT_EQ(system(("mkdir -p '" + blocker + "/full'").c_str()), 0);
    TQDContentStore store(container(), kPairing);
    EXPECT_EQ(store.storeFile(spooled, kID, std::nullopt, &index).outcome, Outcome::Failed);
    // The file had its folder before the description failed, so both that folder and the index
    // entry must be rolled back, or a later delivery would pass for a duplicate.
    EXPECT_FALSE(exists(folder(TQTransferredFilesURLInContainer) + kID));
    EXPECT_TRUE(index.contentIdentifiers().empty());
}

// What a store cut short leaves (the transfer's folder without its index entry, or a folder
// still being filled) counts as not received: the next delivery stores the file.
TEST_F(TQDContentStoreTest, WhatACutStoreLeftIsStoredAgain) {
    mkdir(root.file("index").c_str(), 0755);
    const std::string files = folder(TQTransferredFilesURLInContainer);
    struct Case {
        const char* name;
        std::string leftover;
    };
    const Case cases[] = {
        {"the folder with the file", files + kID + "/photo.jpg"},
        {"the folder alone", files + kID + "/"},
        {"a folder being filled", files + "." + kID + ".partial/photo.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The appended x lets dirname serve both forms: ".../photo.jpgx" gives the folder around
        // the file, and a path ending in a slash gives that folder itself. The rm clears what the
        // previous round stored.
        ASSERT_EQ(system(("rm -rf '" + files + "' && mkdir -p \"$(dirname '" + c.leftover + "x')\"").c_str()), 0);
        if (c.leftover.back() != '/')
            std::ofstream(c.leftover) << "cut short";
        // The round before indexed this identifier; with the entry in place the store would answer
        // Duplicate.
        index.removeContentIdentifier(kID);
        std::ofstream(spooled) << "photo bytes";
        TQDContentStore store(container(), kPairing);
        ASSERT_EQ(store.storeFile(spooled, kID, std::nullopt, &index).outcome, Outcome::Stored);
        EXPECT_EQ(contents(files + kID + "/photo.jpg"), "photo bytes");
        EXPECT_FALSE(exists(files + "." + kID + ".partial"));
        EXPECT_EQ(index.contentIdentifiers(), std::vector<std::string>{kID});
    }
    // What another transfer's cut store left goes with the next store, whatever its identifier.
    const std::string other = files + ".1B7C3A5D-2E4F-4061-9BAC-1D2E3F4A5B6C.partial";
    // The leftover carries a different identifier from the one stored next, so it can go only
    // through a sweep of partial folders, not through the store's cleanup of its own.
    ASSERT_EQ(system(("mkdir -p '" + other + "' && echo cut > '" + other + "/photo.jpg'").c_str()), 0);
    std::ofstream(spooled) << "photo bytes";
    TQDContentStore store(container(), kPairing);
    ASSERT_EQ(store.storeFile(spooled, "2C8D4B6E-3F50-4172-ACBD-2E3F4A5B6C7D", std::nullopt, &index).outcome,
              Outcome::Stored);
    EXPECT_FALSE(exists(other));
}

TEST_F(TQDContentStoreTest, NoContainerIsNotUsable) {
    TQDContentStore store(root.file("missing"), kPairing);
    // A missing container shows up here, and both store calls then refuse before looking at their
    // input.
    EXPECT_FALSE(store.isUsable());
    EXPECT_EQ(store.storeAppContext({1}), Outcome::Refused);
    EXPECT_EQ(store.storeFile(spooled, kID, std::nullopt, &index).outcome, Outcome::Refused);
}

// A user-info file as the phone spools it: the transfer's wire form.
std::string spoolUserInfo(const testsupport::TempDir& root, const std::string& identifier) {
    // The file is named by its encoded size, so two transfers of equal size share a path and the
    // later overwrites the earlier. Hand each path to the store before spooling another.
    auto transfer = TQSessionUserInfoTransfer::initWithTranferIdentifier(identifier, std::nullopt, false);
    auto data = transfer->protobufData();
    std::string path = root.file("userinfo-" + std::to_string(data.size()));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), long(data.size()));
    return path;
}

TEST_F(TQDContentStoreTest, UserInfoIsStoredOnceAndTheComplicationsIsNotStoredTwice) {
    mkdir(root.file("index").c_str(), 0755);
    TQDContentStore store(container(), kPairing);
    const std::string inbox = folder(TQTransferredUserInfoInboxURLInContainer);
    EXPECT_EQ(store.storeUserInfo(spoolUserInfo(root, kID), kID, &index), Outcome::Stored);
    EXPECT_TRUE(exists(inbox + kID + "/" + TQUserInfoTransferObjectFileName));
    // The file is spooled again for this call, so the answer rests on the earlier store and not on
    // a missing input.
    EXPECT_EQ(store.storeUserInfo(spoolUserInfo(root, kID), kID, &index), Outcome::Duplicate);
    EXPECT_EQ(index.contentIdentifiers(), std::vector<std::string>{kID});

    const std::string complicationID = "6BA7B810-9DAD-11D1-80B4-00C04FD430C8";
    const std::string sendID = "6BA7B811-9DAD-11D1-80B4-00C04FD430C8";
    auto complication = TQSessionUserInfoTransfer::initWithTranferIdentifier(complicationID, sendID, true);
    ASSERT_EQ(store.storeComplicationUserInfo(*complication, &index), Outcome::Stored);
    // Besides the transfer itself, a small file in the inbox names the current complication by its
    // identifier; the path lookup below starts from it.
    EXPECT_EQ(contents(inbox + TQComplicationUserInfoIDFileName), complicationID);
    ASSERT_TRUE(store.currentComplicationUserInfoPath());
    EXPECT_EQ(container() + "/" + *store.currentComplicationUserInfoPath(),
              inbox + complicationID + "/" + TQUserInfoTransferObjectFileName);
    // The same transfer arriving as a user-info file is not stored a second time.
    EXPECT_EQ(store.storeUserInfo(spoolUserInfo(root, complicationID), complicationID, &index), Outcome::Refused);
}

TEST_F(TQDContentStoreTest, ComplicationIdentifiersMustBeUUIDs) {
    TQDContentStore store(container(), kPairing);
    for (const char* identifier : {"../x", "a/b", "abc"}) {
        SCOPED_TRACE(identifier);
        auto transfer = TQSessionUserInfoTransfer::initWithTranferIdentifier(identifier, kID, true);
        EXPECT_EQ(store.storeComplicationUserInfo(*transfer, &index), Outcome::Refused);
        // Here the transfer identifier is valid and the send identifier is not, which shows that
        // each is checked separately.
        auto badSend = TQSessionUserInfoTransfer::initWithTranferIdentifier(kID, std::string(identifier), true);
        EXPECT_EQ(store.storeComplicationUserInfo(*badSend, &index), Outcome::Refused);
        // The identifier passed by the caller is checked even though the file itself holds a valid
        // one.
        EXPECT_EQ(store.storeUserInfo(spoolUserInfo(root, kID), identifier, &index), Outcome::Refused);
    }
    EXPECT_FALSE(exists(container() + "/Library"));

    // A current-complication file the app rewrote to lead elsewhere names nothing.
    const std::string inbox = folder(TQTransferredUserInfoInboxURLInContainer);
    // The refusals above created nothing, so the inbox has to be made before a file can be placed
    // in it.
    ASSERT_EQ(system(("mkdir -p '" + inbox + "'").c_str()), 0);
    std::ofstream(inbox + TQComplicationUserInfoIDFileName) << "../../private/var";
    EXPECT_FALSE(store.currentComplicationUserInfoPath());
    // And one that is a link out of the container is not read through.
    std::ofstream(root.file("outside/id")) << kID;
    // symlink does not replace an existing entry, so the file written above has to go first.
    unlink((inbox + TQComplicationUserInfoIDFileName).c_str());
    ASSERT_EQ(symlink(root.file("outside/id").c_str(), (inbox + TQComplicationUserInfoIDFileName).c_str()), 0);
    EXPECT_FALSE(store.currentComplicationUserInfoPath());
}

TEST_F(TQDContentStoreTest, LinksPlantedInTheUserInfoInboxAreNeverFollowed) {
    plantLink(TQTransferredUserInfoInboxURLInContainer);
    TQDContentStore store(container(), kPairing);
    // Both ways into the inbox, the spooled file and the decoded transfer, must stop at the link.
    EXPECT_EQ(store.storeUserInfo(spoolUserInfo(root, kID), kID, &index), Outcome::Failed);
    auto complication = TQSessionUserInfoTransfer::initWithTranferIdentifier(kID, std::nullopt, true);
    EXPECT_EQ(store.storeComplicationUserInfo(*complication, &index), Outcome::Failed);
    EXPECT_TRUE(outsideIsEmpty());
}

// Opened as binary and read through stream buffer iterators, which keep whitespace bytes that
// formatted reading would skip.
platform::Data fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return platform::Data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The result dictionary as the framework in the app reads it back.
platform::archiver::ArchivedObject resultAt(const std::string& path) {
    namespace pa = platform::archiver;
    // Only these classes are accepted while decoding: the dictionary, its string keys, and an
    // error with its number and string contents.
    const pa::JXClass classes[] = {pa::kJXDictionary, pa::kJXString, pa::kJXError, pa::kJXNumber};
    auto root = pa::JXKeyedUnarchiver::unarchivedObjectOfClasses(classes, fileBytes(path));
    EXPECT_TRUE(root.ok());
    // On a failed decode the expectation above has already marked the test as failed, and an empty
    // object lets the caller carry on.
    return root.ok() ? *root : pa::ArchivedObject();
}

TEST_F(TQDContentStoreTest, ResultsOfTheAppsOwnTransfersAreRecordedBesideThem) {
    using Kind = TQDContentStore::TransferKind;
    mkdir(root.file("index").c_str(), 0755);
    const std::string fileID = kID;
    const std::string userInfoID = "6BA7B810-9DAD-11D1-80B4-00C04FD430C8";
    const std::string sentFile = folder(TQFileTransfersURLInContainer) + fileID + "/";
    const std::string sentUserInfo = folder(TQUserInfoTransfersInContainer) + userInfoID + "/";
    // Transfers the app started have folders of their own, apart from the inbox of received
    // content; they are made by hand here.
    ASSERT_EQ(system(("mkdir -p '" + sentFile + "' '" + sentUserInfo + "'").c_str()), 0);
    std::ofstream(sentFile + TQFileTransferDataFileName) << "sent";
    std::ofstream(sentUserInfo + TQUserInfoTransferObjectFileName) << "sent";

    TQDContentStore store(container(), kPairing);
    EXPECT_TRUE(store.transferExists(Kind::File, fileID));
    // The kind selects the folder to search, so a file transfer's identifier is not found among
    // the user infos.
    EXPECT_FALSE(store.transferExists(Kind::UserInfo, fileID));
    EXPECT_TRUE(store.transferExists(Kind::UserInfo, userInfoID));
    // A send the app made no transfer for (an application context) has no result to record.
    EXPECT_FALSE(store.transferExists(Kind::File, "1B4E28BA-2FA1-11D2-883F-0016D3CCA427"));
    // The path would lead out of the transfers folder, so it must not count as an existing
    // transfer.
    EXPECT_FALSE(store.transferExists(Kind::File, "../" + fileID));

    // No error means success, recorded as an empty dictionary and not by leaving the results file
    // out.
    ASSERT_EQ(store.storeTransferResult(Kind::File, fileID, std::nullopt, &index), Outcome::Stored);
    EXPECT_TRUE(resultAt(sentFile + TQFileTransferResultsFileName).entries().empty());
    // Recording a result also indexes the transfer's identifier, just as storing received content
    // does.
    EXPECT_EQ(index.contentIdentifiers(), std::vector<std::string>{fileID});

    auto failure = tqErrorWithCode(TQErrorGenericError);
    ASSERT_EQ(store.storeTransferResult(Kind::UserInfo, userInfoID, failure, &index), Outcome::Stored);
    auto result = resultAt(sentUserInfo + TQUserInfoTransferResultsFileName);
    // Asserted first because at() throws when the key is missing.
    ASSERT_EQ(result.entries().count(TQUserInfoTransferResultErrorKey), 1u);
    auto error = result.entries().at(TQUserInfoTransferResultErrorKey).error();
    ASSERT_TRUE(error);
    // Domain and code both have to survive archiving, since they are what tells the reader which
    // error occurred.
    EXPECT_EQ(error->domain(), kTQErrorDomain);
    EXPECT_EQ(error->code(), TQErrorGenericError);
}

} // namespace
