// The gate's upkeep of caller-registered entitlements, with and without a connection's mark.
#include "containers/service/QRVEntitlementGate.h"

#include "containers/codesigning/QRVCodeSigningMapping.h"
#include "containers/front/QRVClientConnection.h"
#include "tests/containers/storage/StorageFixture.h"

using namespace crated;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kClient = "com.example.client";

class QRVEntitlementGateTest : public storagetest::StorageFixture {
protected:
    void SetUp() override {
        StorageFixture::SetUp();
        if (IsSkipped())
            return;
        QRVCodeSigningMapping::resetSharedInstanceForTesting();
        ASSERT_TRUE(mapping().hasDatabase());
        caller.pid = 1234;
        caller.userId = 501;
        caller.signingIdentifier = kClient;
        caller.entitlements = Dictionary{{kQRVEntitlementAllowed, Value(true)}};
    }

    static QRVCodeSigningMapping& mapping() { return QRVCodeSigningMapping::sharedInstance(); }
    static const QRVCommandRow& createRow() { return *QRVCommandTable().find(0); }
    static bool registered() {
        return mapping().identifierHasCallerRegisteredEntitlements(kClient);
    }
    // What the installer's removal of the app does to its entry.
    static void removeEntry() {
        ASSERT_EQ(mapping().processCodeSigningInfo(Value(), Value(kClient), Value()), 1u);
        ASSERT_FALSE(mapping().codeSigningInfoExistForIdentifier(kClient));
    }

    QRVCallerIdentity caller;
};

TEST_F(QRVEntitlementGateTest, WithoutAMarkEveryRequestRegisters) {
    ASSERT_TRUE(checkEntitlementsAndInitClientObject(caller, createRow()));
    EXPECT_TRUE(registered());
    removeEntry();
    ASSERT_TRUE(checkEntitlementsAndInitClientObject(caller, createRow()));
    EXPECT_TRUE(registered());
}

// A connection skips the upkeep only while the database is as it left it: a removal since
// brings the registration back on its next request.
TEST_F(QRVEntitlementGateTest, AMarkSkipsOnlyAnUnchangedDatabase) {
    QRVRegistrationMark mark;
    ASSERT_TRUE(checkEntitlementsAndInitClientObject(caller, createRow(), &mark));
    EXPECT_TRUE(registered());
    EXPECT_EQ(mark.mapping, &mapping());

    // The first registration wrote, so the next request looks once more and then settles.
    ASSERT_TRUE(checkEntitlementsAndInitClientObject(caller, createRow(), &mark));
    const QRVRegistrationMark settled = mark;
    ASSERT_TRUE(checkEntitlementsAndInitClientObject(caller, createRow(), &mark));
    EXPECT_EQ(mark.changes, settled.changes);
    EXPECT_EQ(mark.changes, mapping().changeCount());

    removeEntry();
    ASSERT_TRUE(checkEntitlementsAndInitClientObject(caller, createRow(), &mark));
    EXPECT_TRUE(registered());

    // A mark of another mapping counts for nothing.
    removeEntry();
    QRVRegistrationMark foreign{&caller, mapping().changeCount()};
    ASSERT_TRUE(checkEntitlementsAndInitClientObject(caller, createRow(), &foreign));
    EXPECT_TRUE(registered());
    EXPECT_EQ(foreign.mapping, &mapping());
}

// The decision itself is made on every request, mark or not.
TEST_F(QRVEntitlementGateTest, AMarkNeverOpensAClosedRow) {
    caller.entitlements = Dictionary{};
    QRVRegistrationMark mark;
    const QRVCommandRow& closed = *QRVCommandTable().find(1);
    ASSERT_FALSE(closed.open);
    EXPECT_FALSE(checkEntitlementsAndInitClientObject(caller, closed, &mark));
    EXPECT_FALSE(checkEntitlementsAndInitClientObject(caller, closed, &mark));
    EXPECT_FALSE(registered());
}

} // namespace
