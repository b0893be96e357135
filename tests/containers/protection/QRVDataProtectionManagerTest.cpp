#include "containers/protection/QRVDataProtectionManager.h"

#include "containers/front/QRVError.h"
#include "platform/foundation/PropertyList.h"
#include "platform/termination/TerminationAssertion.h"
#include "tests/containers/protection/ProtectionFixture.h"

namespace protectiontest {
namespace {

using crated::QRVDataProtectionChangeOperation;
using crated::QRVDataProtectionManager;
using platform::Value;

class QRVDataProtectionManagerTest : public ProtectionFixture {
protected:
    QRVDataProtectionManager manager{files};

    void record(int32_t protectionClass) {
        container->setInfo(platform::Dictionary{
            {crated::kQRVContentProtectionClassInfoKey, Value(int64_t(protectionClass))}});
    }
    std::optional<int64_t> recorded() const {
        const auto info = container->info();
        if (!info)
            return std::nullopt;
        auto it = info->find(crated::kQRVContentProtectionClassInfoKey);
        if (it == info->end())
            return std::nullopt;
        return it->second.asInt();
    }

    // The code of a request whose completion comes before the call returns; 0 when none came.
    uint64_t request(int32_t protectionClass, bool thirdParty = false,
                     Value identifier = Value(kIdentifier),
                     uint64_t containerClass = crated::kQRVContainerClassDataApplication) {
        std::atomic<int> calls{0};
        uint64_t code = 0;
        manager.setDataProtectionOnDataContainerForUser(kUser, identifier, containerClass,
                                                        protectionClass, thirdParty, false,
                                                        [&](uint64_t result) {
                                                            code = result;
                                                            ++calls;
                                                        });
        EXPECT_LE(calls, 1);
        return code;
    }
    // A pending request another run left behind.
    void leavePending(int32_t protectionClass, int32_t changeType) {
        auto op =
            QRVDataProtectionChangeOperation::dataProtectionChangeOperationWithContainerMetadata(
                container, protectionClass, true, changeType,
                manager.protectionOperationFileQueue(), files);
        ASSERT_TRUE(op->writeToDiskWithError(nullptr));
    }
};

TEST_F(QRVDataProtectionManagerTest, RefusedRequestsChangeNothing) {
    struct Case {
        const char* name;
        Value identifier;
        uint64_t containerClass;
        int32_t protectionClass;
        bool thirdParty;
        uint64_t code;
    } cases[] = {
        {"system data class", Value(kIdentifier), 12, 3, false, 11},
        {"bundle class", Value(kIdentifier), 1, 3, false, 11},
        {"no identifier", Value(), 2, 3, false, 11},
        {"identifier with a slash", Value("com.velbin/../x"), 2, 3, false, 11},
        {"identifier dot dot", Value(".."), 2, 3, false, 11},
        {"no such container", Value("com.velbin.test.none"), 2, 3, false, 21},
        {"class 2", Value(kIdentifier), 2, 2, false, 38},
        {"class 4 for a third-party app", Value(kIdentifier), 2, 4, true, 38},
        {"class 2 for a third-party app", Value(kIdentifier), 2, 2, true, 38},
    };
    const std::string inDocuments = file("Documents/a.txt", 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(request(c.protectionClass, c.thirdParty, c.identifier, c.containerClass), c.code);
        EXPECT_EQ(classOf(inDocuments), 4);
        EXPECT_FALSE(recorded());
        EXPECT_FALSE(fs::exists(pendingFile()));
    }
}

// The recorded class decides the change type; success records the new class.
TEST_F(QRVDataProtectionManagerTest, RecordedClassChoosesWhatChanges) {
    struct Case {
        const char* name;
        std::optional<int32_t> recorded;
        int32_t requested;
        bool thirdParty;
        int32_t fileBefore;
        int32_t fileAfter;
    } cases[] = {
        {"none recorded, class 1: files too (type 7)", std::nullopt, 1, false, 4, 1},
        {"none recorded, class 3: directories only", std::nullopt, 3, false, 4, 4},
        {"recorded 3, class 4: directories only", 3, 4, false, 1, 1},
        {"recorded 4, class 3: files too", 4, 3, true, 4, 3},
        {"recorded 4, class 3: lower-class files kept", 4, 3, true, 1, 1},
        {"recorded 4, class 0: files to 3", 4, 0, true, 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        container->setInfo(std::nullopt);
        if (c.recorded)
            record(*c.recorded);
        const std::string documents = directory("Documents", 4);
        const std::string inDocuments = file("Documents/a.txt", c.fileBefore);
        EXPECT_EQ(request(c.requested, c.thirdParty), 1u);
        EXPECT_EQ(classOf(inDocuments), c.fileAfter);
        EXPECT_EQ(classOf(documents), c.requested);
        EXPECT_EQ(recorded(), c.requested);
        EXPECT_FALSE(fs::exists(pendingFile()));
    }
    // Recorded on disk as well: a fresh read of the container has it.
    auto reread =
        crated::QRVMetadata::readAndValidateMetadataAtUrl(container->url(), kUser, false, nullptr);
    ASSERT_TRUE(reread && reread->info());
    EXPECT_EQ(reread->info()->at(crated::kQRVContentProtectionClassInfoKey).asInt(), 0);
}

TEST_F(QRVDataProtectionManagerTest, SameClassSucceedsAndDropsOlderPendingChange) {
    record(3);
    leavePending(1, 7);
    ASSERT_TRUE(fs::exists(pendingFile()));
    const std::string inDocuments = file("Documents/a.txt", 4);
    EXPECT_EQ(request(3), 1u);
    EXPECT_FALSE(fs::exists(pendingFile()));
    EXPECT_EQ(classOf(inDocuments), 4);
}

// Deferred by the lock: no answer until the unlock; the app is kept ended meanwhile.
TEST_F(QRVDataProtectionManagerTest, DeferredChangeCompletesAfterUnlock) {
    const std::string inDocuments = file("Documents/a.txt", 4);
    SuspendedLockStateQueue lockState;
    setLocked(true);
    platform::dispatch::Semaphore done;
    std::atomic<int> calls{0};
    std::atomic<uint64_t> code{0};
    manager.setDataProtectionOnDataContainerForUser(kUser, Value(kIdentifier), 2, 1, false, true,
                                                    [&](uint64_t result) {
                                                        code = result;
                                                        ++calls;
                                                        done.signal();
                                                    });
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(fs::exists(pendingFile()));
    EXPECT_TRUE(platform::termination::recordedTerminationEvents().empty());

    setLocked(false);
    lockState.resume();
    ASSERT_TRUE(done.wait(std::chrono::seconds(10)));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(classOf(inDocuments), 1);
    EXPECT_EQ(recorded(), 1);
    EXPECT_FALSE(fs::exists(pendingFile()));
    std::vector<std::string> events;
    for (const auto& event : platform::termination::recordedTerminationEvents())
        events.push_back(event.event + " " + event.bundleId + " " + event.reason);
    EXPECT_EQ(events, (std::vector<std::string>{
                          "acquired " + std::string(kIdentifier) + " installation",
                          "invalidated " + std::string(kIdentifier) + " installation"}));
}

TEST_F(QRVDataProtectionManagerTest, RestartResumesLeftoverChanges) {
    platform::Error error;
    EXPECT_TRUE(manager.restartPendingDataProtectionOperationsWithError(&error))
        << "nothing pending";

    const std::string inDocuments = file("Documents/a.txt", 4);
    leavePending(3, 7);
    const std::string damaged =
        crated::QRVGlobalConfiguration::sharedInstance().pendingUpdatesDirectory().path() +
        "/com.velbin.test.gone-2-501.plist";
    std::ofstream(damaged) << "damaged";
    EXPECT_TRUE(manager.restartPendingDataProtectionOperationsWithError(&error));
    EXPECT_EQ(classOf(inDocuments), 3);
    EXPECT_EQ(recorded(), 3);
    EXPECT_FALSE(fs::exists(pendingFile()));
    EXPECT_TRUE(fs::exists(damaged)) << "a file that is no operation stays";
}

} // namespace
} // namespace protectiontest
