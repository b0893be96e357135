/*
 * Checks deleting a container and wiping its content, called directly with a chosen connection as
 * the caller. A delete takes the container away, while a wipe keeps its path and UUID and renews
 * what is inside. The result arrives through a code, 1 for success, and the tests confirm it on
 * disk or by a look-up. What a wipe may touch depends on the caller's rights and wipe list, so the
 * caller is varied as well as the target.
 */
#include "containers/operations/QRVContainerDeletion.h"

#include "tests/containers/operations/OperationsFixture.h"

namespace {

namespace fs = std::filesystem;
using crated::QRVClientConnection;
using crated::QRVContainerDeletion;
using platform::Value;

class QRVContainerDeletionTest : public operationstest::OperationsFixture {
protected:
    // A caller as the wipe row makes it: no other-identifier look-up, its wipe list.
    static std::shared_ptr<QRVClientConnection> wipeCaller() {
        return std::make_shared<QRVClientConnection>(
            std::string("com.example.wiper"), 501, true, false,
            std::vector<std::string>{"com.example.plugin"});
    }
    // The code starts at 0, which no test expects, so a call that left it unset would show. The
    // user is 501, the default of make().
    uint64_t wipe(QRVClientConnection& caller, const Value& identifier, uint64_t containerClass) {
        uint64_t code = 0;
        QRVContainerDeletion::deleteDataContainerContentForUser(caller, 501, identifier,
                                                                containerClass, &code);
        return code;
    }
};

TEST_F(QRVContainerDeletionTest, DeletingStagesTheContainerOrReportsItMissing) {
    auto app = make("com.example.app");
    ASSERT_TRUE(app);
    uint64_t code = 0;
    QRVContainerDeletion::deleteContainerForUser(*daemon, 501, Value("com.example.app"), 2, false,
                                                 &code);
    EXPECT_EQ(code, 1u);
    EXPECT_FALSE(fs::exists(app->url().path()));
    EXPECT_FALSE(lookUp("com.example.app"));

    // The code still holds 1 from the first delete, so the 21 must have been written by this call.
    QRVContainerDeletion::deleteContainerForUser(*daemon, 501, Value("com.example.app"), 2, false,
                                                 &code);
    EXPECT_EQ(code, 21u);
}

TEST_F(QRVContainerDeletionTest, WipeKeepsPathAndIdentityAndEmptiesTheContent) {
    auto plugin = make("com.example.plugin", crated::kQRVContainerClassDataAddonKitPlugin);
    ASSERT_TRUE(plugin);
    const std::string path = plugin->url().path();
    const platform::Uuid uuid = plugin->uuid();
    writeFile(path + "/Documents/secret", "old");

    ASSERT_EQ(wipe(*wipeCaller(), Value("com.example.plugin"), 4), 1u);
    // With the cached records forgotten, the path and UUID compared below have to come from disk,
    // which shows the wipe left the stored identity intact.
    restart();
    auto found = lookUp("com.example.plugin", crated::kQRVContainerClassDataAddonKitPlugin);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->url().path(), path);
    EXPECT_EQ(found->uuid(), uuid);
    EXPECT_FALSE(fs::exists(path + "/Documents/secret"));
    // Finding the standard directories again shows that the wipe leaves a usable container, not a
    // bare directory.
    EXPECT_TRUE(fs::is_directory(path + "/Documents"));
    EXPECT_TRUE(fs::is_directory(path + "/Library/Caches"));
}

TEST_F(QRVContainerDeletionTest, WipeRefusesWhatTheCallerMayNotWipe) {
    auto app = make("com.example.app");
    auto other = make("com.example.other", crated::kQRVContainerClassDataAddonKitPlugin);
    ASSERT_TRUE(app && other);
    writeFile(app->url().path() + "/Documents/kept", "x");
    writeFile(other->url().path() + "/Documents/kept", "x");
    struct Case {
        const char* name;
        Value identifier;
        uint64_t containerClass;
        bool caller; // the wipe caller, else the daemon's own connection
        uint64_t expected;
    };
    // The refusals differ by cause. "com.example.other" has a container but is not listed, giving
    // 55; "com.example.plugin" is listed but was not made here, giving 21. Classes 1 and 12 are
    // refused with 11 even to the daemon's own connection, while class 2 is refused to a caller
    // without the other-identifier look-up.
    const Case cases[] = {
        {"no identifier", Value(), 4, true, 18},
        {"bundle class", Value("com.example.app"), 1, false, 11},
        {"system class", Value("com.example.app"), 12, false, 11},
        {"app data without other-id look-up", Value("com.example.app"), 2, true, 11},
        {"plugin not in the wipe list", Value("com.example.other"), 4, true, 55},
        {"listed plugin without a container", Value("com.example.plugin"), 4, true, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto caller = c.caller ? wipeCaller() : daemon;
        EXPECT_EQ(wipe(*caller, c.identifier, c.containerClass), c.expected);
    }
    // A refusal code alone would not prove that nothing was removed first, so both files are read
    // back.
    EXPECT_EQ(readFile(app->url().path() + "/Documents/kept"), "x");
    EXPECT_EQ(readFile(other->url().path() + "/Documents/kept"), "x");
}

} // namespace
