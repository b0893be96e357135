#include "containers/front/QRVError.h"
#include "platform/foundation/PropertyList.h"
#include "tests/containers/protection/ProtectionFixture.h"

namespace protectiontest {
namespace {

using crated::QRVDataProtectionChangeOperation;
using Operation = std::shared_ptr<QRVDataProtectionChangeOperation>;
using platform::Dictionary;
using platform::Value;

class QRVDataProtectionChangeOperationTest : public ProtectionFixture {
protected:
    Operation operation(int32_t protectionClass, int32_t changeType, bool retryIfLocked = false) {
        return QRVDataProtectionChangeOperation::dataProtectionChangeOperationWithContainerMetadata(
            container, protectionClass, retryIfLocked, changeType, fileQueue, files);
    }
    // Written, run, and its completion taken.
    void run(const Operation& op, CompletionProbe& probe) {
        platform::Error error;
        ASSERT_TRUE(op->writeToDiskWithError(&error)) << error.description();
        op->setCompletionBlock(probe.block());
        op->performChangeOperation();
    }
    static Dictionary readPending(const std::string& path) {
        auto value = platform::readPropertyListFile(path);
        return value && value->isDictionary() ? value->asDictionary() : Dictionary{};
    }
};

TEST_F(QRVDataProtectionChangeOperationTest, ChangeTypesDecideWhatIsSet) {
    struct Case {
        const char* name;
        int32_t changeType;
        int32_t newClass;
        int32_t fileBefore;
        int32_t fileAfter;
        int32_t directoryBefore;
        int32_t directoryAfter;
    } cases[] = {
        {"type 7 to 3: a class-1 file keeps 1", 7, 3, 1, 1, 4, 3},
        {"type 7 to 3: a class-4 file gets 3", 7, 3, 4, 3, 4, 3},
        {"type 7 to 3: a class-2 file keeps 2", 7, 3, 2, 2, 4, 3},
        {"to 0: directories 0, files 3", 7, 0, 4, 3, 4, 0},
        {"type 3 sets lower-class files too", 3, 3, 1, 3, 4, 3},
        {"type 1: directories only", 1, 4, 3, 3, 3, 4},
        {"type 1: a class-2 directory keeps 2", 1, 4, 3, 3, 2, 2},
        {"type 2: files only", 2, 4, 3, 4, 3, 3},
        {"a file already in the class is left", 7, 3, 3, 3, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string documents = directory("Documents/inner", c.directoryBefore);
        const std::string inDocuments = file("Documents/inner/a.txt", c.fileBefore);
        const std::string inLibrary = file("Library/Caches/b.db", c.fileBefore);
        CompletionProbe probe;
        run(operation(c.newClass, c.changeType), probe);
        ASSERT_EQ(probe.calls, 1);
        EXPECT_EQ(probe.code, 1);
        EXPECT_FALSE(probe.wasLocked);
        EXPECT_EQ(classOf(inDocuments), c.fileAfter);
        EXPECT_EQ(classOf(inLibrary), c.fileAfter);
        EXPECT_EQ(classOf(documents), c.directoryAfter);
        EXPECT_FALSE(fs::exists(pendingFile()));
    }
}

// Links are skipped: neither the link nor what it points at (outside the container) changes.
TEST_F(QRVDataProtectionChangeOperationTest, LinksAndItemsOutsideAreLeftAlone) {
    const std::string outside = root + "/private/var/outside.txt";
    std::ofstream(outside) << "x";
    setClass(outside, 4);
    const std::string outsideDirectory = root + "/private/var/outside-dir";
    fs::create_directories(outsideDirectory);
    setClass(outsideDirectory, 4);
    directory("Documents", 4);
    fs::create_symlink(outside, container->url().path() + "/Documents/link");
    fs::create_symlink(outsideDirectory, container->url().path() + "/Documents/dirlink");
    const std::string other = file("NotUserData/c.txt", 4);
    CompletionProbe probe;
    run(operation(3, 7), probe);
    EXPECT_EQ(probe.code, 1);
    EXPECT_EQ(classOf(outside), 4);
    EXPECT_EQ(classOf(outsideDirectory), 4);
    EXPECT_EQ(classOf(other), 4) << "only Documents, Library, tmp and Tillkit are walked";
    EXPECT_EQ(classOf(container->url().path() + "/Documents"), 3);
}

TEST_F(QRVDataProtectionChangeOperationTest, ContainerWithoutUserDataCompletesAtOnce) {
    for (const std::string& name : crated::QRVGlobalConfiguration::appUserDataItemNames())
        fs::remove_all(container->url().path() + "/" + name);
    CompletionProbe probe;
    run(operation(3, 7), probe);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.code, 1);
    EXPECT_FALSE(fs::exists(pendingFile()));
}

TEST_F(QRVDataProtectionChangeOperationTest, PendingFileHoldsTheRequest) {
    auto op = operation(3, 7, true);
    ASSERT_TRUE(op->writeToDiskWithError(nullptr));
    EXPECT_EQ(fs::path(pendingFile()).filename(), "com.velbin.test.protected-2-501.plist");
    EXPECT_EQ(fs::path(pendingFile()).parent_path().filename(), "PendingUpdates");
    const Dictionary pending = readPending(pendingFile());
    EXPECT_EQ(pending.size(), 7u);
    EXPECT_EQ(pending.at("QRVDataOperationIdentifier"), Value(kIdentifier));
    EXPECT_EQ(pending.at("QRVDataOperationContainerClass"), Value(uint64_t(2)));
    EXPECT_EQ(pending.at("QRVDataOperationUserId"), Value(uint64_t(501)));
    EXPECT_EQ(pending.at("QRVDataOperationProtectionClass"), Value(int64_t(3)));
    EXPECT_EQ(pending.at("QRVDataOperationChangeType"), Value(uint64_t(7)));
    EXPECT_EQ(pending.at("QRVDataOperationRetryIfLocked"), Value(true));
    EXPECT_EQ(platform::Uuid::parse(pending.at("QRVDataOperationInternalID").asString()),
              op->internalChangeID());

    // Rebuilt from the file: the same request on the same container.
    platform::Error error;
    auto rebuilt = QRVDataProtectionChangeOperation::dataProtectionChangeOperationAtURL(
        crated::FileURL::fileURLWithPath(pendingFile()), fileQueue, files, &error);
    ASSERT_TRUE(rebuilt) << error.description();
    EXPECT_EQ(rebuilt->dataContainerMetadata()->uuid(), container->uuid());
    EXPECT_EQ(rebuilt->newDataProtectionClass(), 3);
    EXPECT_EQ(rebuilt->changeType(), 7);
    EXPECT_TRUE(rebuilt->retryIfLocked());
    EXPECT_EQ(rebuilt->internalChangeID(), op->internalChangeID());

    EXPECT_FALSE(operation(3, 0)->writeToDiskWithError(&error));
    EXPECT_EQ(error.code(), 38) << "change type 0"; // kQRVErrorInvalidArgument
}

TEST_F(QRVDataProtectionChangeOperationTest, DamagedPendingFilesAreRefused) {
    const Dictionary good{
        {"QRVDataOperationIdentifier", Value(kIdentifier)},
        {"QRVDataOperationContainerClass", Value(uint64_t(2))},
        {"QRVDataOperationUserId", Value(uint64_t(501))},
        {"QRVDataOperationProtectionClass", Value(int64_t(3))},
        {"QRVDataOperationChangeType", Value(uint64_t(7))},
        {"QRVDataOperationRetryIfLocked", Value(false)},
        {"QRVDataOperationInternalID", Value(platform::Uuid::random().string())},
    };
    struct Case {
        const char* name;
        const char* key;
        std::optional<Value> value; // none removes the key
        int64_t code;
    } cases[] = {
        {"container class 0", "QRVDataOperationContainerClass", Value(uint64_t(0)), 29},
        {"container class 14", "QRVDataOperationContainerClass", Value(uint64_t(14)), 29},
        {"container class not a number", "QRVDataOperationContainerClass", Value("2"), 29},
        {"no identifier", "QRVDataOperationIdentifier", std::nullopt, 29},
        {"user id not a number", "QRVDataOperationUserId", Value("501"), 29},
        {"protection class missing", "QRVDataOperationProtectionClass", std::nullopt, 29},
        {"change type not a number", "QRVDataOperationChangeType", Value(Dictionary{}), 29},
        {"retry flag not a number", "QRVDataOperationRetryIfLocked", Value("yes"), 29},
        {"change id not a string", "QRVDataOperationInternalID", Value(uint64_t(1)), 29},
        {"change id not a UUID", "QRVDataOperationInternalID", Value("not-a-uuid"), 29},
        {"no such container", "QRVDataOperationIdentifier", Value("com.velbin.test.none"), 21},
    };
    const std::string path = dir.file("pending.plist");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dictionary damaged = good;
        if (c.value)
            damaged[c.key] = *c.value;
        else
            damaged.erase(c.key);
        ASSERT_TRUE(platform::writePropertyListFile(path, Value(damaged),
                                                    platform::PropertyListFormat::Binary)
                        .ok());
        platform::Error error;
        EXPECT_FALSE(QRVDataProtectionChangeOperation::dataProtectionChangeOperationAtURL(
            crated::FileURL::fileURLWithPath(path), fileQueue, files, &error));
        EXPECT_EQ(error.code(), c.code);
    }
    std::ofstream(path, std::ios::trunc) << "not a property list";
    platform::Error error;
    EXPECT_FALSE(QRVDataProtectionChangeOperation::_readAndValidateDataProtectionUpdateAtURL(
        crated::FileURL::fileURLWithPath(path), &error));
    EXPECT_EQ(error.code(), 12); // kQRVErrorPlistReadFailed
    EXPECT_FALSE(
        QRVDataProtectionChangeOperation::_readAndValidateDataProtectionUpdateAtURL({}, &error));
    EXPECT_EQ(error.code(), 38); // kQRVErrorInvalidArgument
}

// Two requests for one container: the newer file wins, the older request gives way.
TEST_F(QRVDataProtectionChangeOperationTest, NewerRequestTakesPrecedence) {
    const std::string inDocuments = file("Documents/a.txt", 4);
    auto first = operation(3, 7);
    ASSERT_TRUE(first->writeToDiskWithError(nullptr));
    auto second = operation(1, 7);
    ASSERT_TRUE(second->writeToDiskWithError(nullptr));

    // Finished walking when the newer one arrived: its file stays.
    EXPECT_TRUE(first->_deleteUpdateFileWithError(nullptr));
    ASSERT_TRUE(fs::exists(pendingFile()));
    EXPECT_EQ(platform::Uuid::parse(
                  readPending(pendingFile()).at("QRVDataOperationInternalID").asString()),
              second->internalChangeID());

    // Not yet walking: it cancels before touching anything.
    CompletionProbe cancelled;
    first->setCompletionBlock(cancelled.block());
    first->performChangeOperation();
    EXPECT_EQ(cancelled.code, 69); // kQRVErrorProtectionSuperseded
    EXPECT_EQ(classOf(inDocuments), 4);
    EXPECT_TRUE(fs::exists(pendingFile()));

    CompletionProbe done;
    second->setCompletionBlock(done.block());
    second->performChangeOperation();
    EXPECT_EQ(done.code, 1);
    EXPECT_EQ(classOf(inDocuments), 1);
    EXPECT_FALSE(fs::exists(pendingFile()));
}

TEST_F(QRVDataProtectionChangeOperationTest, MovedContainerCancels) {
    auto op = QRVDataProtectionChangeOperation::dataProtectionChangeOperationWithContainerMetadata(
        std::make_shared<crated::QRVMetadata>(
            kUser, container->uuid(), container->containerClass(), kIdentifier, std::nullopt,
            crated::FileURL::fileURLWithPath(root + "/private/var/elsewhere", true), std::nullopt),
        3, false, 7, fileQueue, files);
    CompletionProbe probe;
    run(op, probe);
    EXPECT_EQ(probe.code, 10); // kQRVErrorInvalidPath
    EXPECT_FALSE(fs::exists(pendingFile()));
}

TEST_F(QRVDataProtectionChangeOperationTest, LockedWithoutRetryFailsWith61) {
    const std::string inDocuments = file("Documents/a.txt", 4);
    setLocked(true);
    CompletionProbe probe;
    run(operation(1, 7), probe);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_TRUE(probe.wasLocked);
    EXPECT_EQ(probe.code, 61); // kQRVErrorProtectionLocked
    EXPECT_EQ(classOf(inDocuments), 4);
    EXPECT_FALSE(fs::exists(pendingFile()));
}

// Locked mid-walk: the change waits for the unlock, then walks again from the start and
// completes once; the retry-start block runs once, before the retry.
TEST_F(QRVDataProtectionChangeOperationTest, LockedWithRetryResumesAfterUnlock) {
    const std::string unlockedFile = file("Documents/a.txt", 4);
    const std::string lockedFile = file("Documents/b.txt", 1);
    SuspendedLockStateQueue lockState;
    setLocked(true);
    std::atomic<int> retryStarts{0};
    auto op = operation(3, 3, true);
    op->setRetryStartBlock([&] {
        EXPECT_FALSE(op->retried());
        ++retryStarts;
    });
    CompletionProbe probe;
    run(op, probe);
    EXPECT_EQ(probe.calls, 0);
    EXPECT_TRUE(fs::exists(pendingFile()));
    EXPECT_EQ(classOf(lockedFile), 1);

    setLocked(false);
    lockState.resume();
    ASSERT_TRUE(probe.waitForCompletion());
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.code, 1);
    EXPECT_FALSE(probe.wasLocked);
    EXPECT_EQ(retryStarts, 1);
    EXPECT_TRUE(op->retried());
    EXPECT_EQ(classOf(unlockedFile), 3);
    EXPECT_EQ(classOf(lockedFile), 3);
    EXPECT_FALSE(fs::exists(pendingFile()));
    op->setRetryStartBlock(nullptr);
}

// The identifier names the pending-update file: it must not reach outside PendingUpdates.
TEST_F(QRVDataProtectionChangeOperationTest, IdentifiersThatAreNoFileNameAreRefused) {
    struct Case {
        const char* name;
        std::string identifier;
    } cases[] = {
        {"a slash", "../../escape"}, {"a lone slash", "a/b"},         {"dot", "."},
        {"dot dot", ".."},           {"NUL", std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(QRVDataProtectionChangeOperation::urlForProtectionOperationWithIdentifier(
                        c.identifier, 2, kUser)
                        .isNull());
        auto op =
            QRVDataProtectionChangeOperation::dataProtectionChangeOperationWithContainerMetadata(
                std::make_shared<crated::QRVMetadata>(kUser, container->uuid(), 2, c.identifier,
                                                      std::nullopt, container->url(), std::nullopt),
                3, false, 7, fileQueue, files);
        platform::Error error;
        EXPECT_FALSE(op->writeToDiskWithError(&error));
        EXPECT_EQ(error.code(), 11); // kQRVErrorInvalidArguments
        EXPECT_FALSE(QRVDataProtectionChangeOperation::deleteUpdateFileWithIdentifier(
            c.identifier, 2, kUser, &error));
        EXPECT_EQ(error.code(), 11); // kQRVErrorInvalidArguments
    }
    EXPECT_FALSE(fs::exists(root + "/private/var/escape-2-501.plist"));
    EXPECT_FALSE(
        fs::exists(crated::QRVGlobalConfiguration::sharedInstance().libraryDirectory().path() +
                   "/escape-2-501.plist"));
}

} // namespace
} // namespace protectiontest
