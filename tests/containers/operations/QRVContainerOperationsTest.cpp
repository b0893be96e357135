#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVError.h"
#include "platform/dispatch/Semaphore.h"
#include "tests/containers/storage/StorageFixture.h"

#include <atomic>
#include <chrono>

namespace {

namespace fs = std::filesystem;
using crated::QRVClientConnection;
using platform::Value;

// Operations run in this process on a restored root, as the daemon's own work runs them.
class QRVContainerOperationsTest : public storagetest::StorageFixture {
protected:
    std::shared_ptr<QRVClientConnection> daemon = QRVClientConnection::sharedClientConnection();

    // Runs one death-row pass and waits for its code.
    uint64_t deathRowPass() {
        platform::dispatch::Semaphore done;
        std::atomic<uint64_t> code{0};
        daemon->deleteContainersOnDeathRowWithCompletion([&](uint64_t result) {
            code = result;
            done.signal();
        });
        EXPECT_TRUE(done.wait(std::chrono::seconds(10)));
        return code;
    }
    std::string deathRow() {
        return crated::QRVGlobalConfiguration::sharedInstance().deathrowDirectory().path();
    }
};

TEST_F(QRVContainerOperationsTest, DeathRowPasses) {
    EXPECT_EQ(deathRowPass(), 1u) << "an empty death row";

    const std::string item = at("/private/var/tmp-item");
    fs::create_directories(item + "/inside");
    platform::Error error;
    ASSERT_TRUE(daemon->_moveItemAtURLToDeathRow(crated::FileURL::fileURLWithPath(item, true), true,
                                                 false, &error));
    EXPECT_FALSE(fs::exists(item));
    EXPECT_FALSE(fs::is_empty(deathRow()));
    EXPECT_EQ(deathRowPass(), 1u);
    EXPECT_TRUE(fs::is_empty(deathRow()));

    // What is not there counts as moved.
    EXPECT_TRUE(daemon->_moveItemAtURLToDeathRow(crated::FileURL::fileURLWithPath(item, true), true,
                                                 false, &error));
}

TEST_F(QRVContainerOperationsTest,
       SystemContainersKeepTheirWellKnownNamesAndLockedDownSubdirectories) {
    uint64_t code = 1;
    auto wellKnown = daemon->createOrLookupContainerForUser(499, Value("com.velbin.geolocd"), true,
                                                            crated::kQRVContainerClassDataSystem,
                                                            false, true, &code);
    ASSERT_TRUE(wellKnown) << code;
    EXPECT_EQ(fs::path(wellKnown->url().path()).filename(), "com.velbin.geolocd");
    const auto library = statOf(wellKnown->url().path() + "/Library");
    EXPECT_EQ(library.st_mode & 07777, 0u);
    EXPECT_EQ(library.st_uid, 4294967294u);

    auto other = daemon->createOrLookupContainerForUser(499, Value("com.velbin.test.daemon"), true,
                                                        crated::kQRVContainerClassDataSystem, false,
                                                        true, &code);
    ASSERT_TRUE(other) << code;
    EXPECT_TRUE(platform::Uuid::parse(fs::path(other->url().path()).filename().string()));
}

TEST_F(QRVContainerOperationsTest, RequestsThatNameNothingValid) {
    struct Case {
        const char* name;
        uint32_t user;
        Value identifier;
        uint64_t containerClass;
        std::optional<std::string> caller;
        bool otherIds;
        uint64_t expected;
    } cases[] = {
        {"class 0", 501, Value("com.velbin.a"), 0, std::string("com.velbin.a"), false, 11},
        {"class 14", 501, Value("com.velbin.a"), 14, std::string("com.velbin.a"), false, 11},
        {"upper half of the class", 501, Value("com.velbin.a"), (uint64_t(1) << 32) | 2,
         std::string("com.velbin.a"), false, 11},
        {"no identifier", 501, Value(), 2, std::string("com.velbin.a"), false, 11},
        {"bundle class for a user", 501, Value("com.velbin.a"), 1, std::string("com.velbin.a"),
         false, 11},
        {"another app's container", 501, Value("com.velbin.b"), 2, std::string("com.velbin.a"),
         false, 55},
        {"own system container, not claimed", 499, Value("com.velbin.a"), 12,
         std::string("com.velbin.a"), false, 55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QRVClientConnection client(c.caller, 501, false, c.otherIds, std::nullopt);
        uint64_t code = 1;
        EXPECT_FALSE(client.createOrLookupContainerForUser(c.user, c.identifier, true,
                                                           c.containerClass, false, true, &code));
        EXPECT_EQ(code, c.expected);
    }
}

TEST_F(QRVContainerOperationsTest, StagingSkipsWhatItCannotFind) {
    uint64_t code = 1;
    auto kept = daemon->createOrLookupContainerForUser(501, Value("com.velbin.kept"), true, 2,
                                                       false, true, &code);
    auto gone = daemon->createOrLookupContainerForUser(501, Value("com.velbin.gone"), true, 2,
                                                       false, true, &code);
    ASSERT_TRUE(kept && gone);
    using platform::Array;
    daemon->stageForDeleteContainersWithUsers(
        Array{Value(501), Value(501), Value(501)},
        Array{Value(platform::Uuid::random()), Value(gone->uuid()), Value("not a uuid")},
        Array{Value("com.velbin.kept"), Value("com.velbin.gone"), Value("com.velbin.kept")},
        Array{Value(uint64_t(2)), Value(uint64_t(2)), Value(uint64_t(2))}, true, &code);
    EXPECT_EQ(code, 1u);
    EXPECT_TRUE(fs::is_directory(kept->url().path()));
    EXPECT_FALSE(fs::exists(gone->url().path()));
    EXPECT_TRUE(
        fs::is_directory(deathRow() + "/" + fs::path(gone->url().path()).filename().string()));
}

} // namespace
