/*
 * Decides which peers may use the helper and connects an admitted one to its own service object.
 * The entitlement is checked first, before anything is built. Then a Bundlewright is made, told
 * its connection and bound into a table of rows, one for each protocol request, which is exported
 * on the connection. Each row only unpacks its arguments and passes them on with the reply, so the
 * work and the answer belong to the service object.
 */
#include "installhelper/service/BundlewrightDelegate.h"

#include "installhelper/service/Bundlewright.h"
#include "installhelper/service/BundlewrightProtocol.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Row.h"
#include "platform/tube/RunOn.h"
#include "platform/tube/Service.h"

namespace installhelper {

using P = BundlewrightProtocol;

// Only the boolean true admits: a false or a number is no grant.
static bool entitlementGrants(const platform::Value& value) {
    // The order matters: asBool is asked only of a value already known to be a boolean.
    return value.isBool() && value.asBool();
}

// The rows of one connection, each bound to that connection's service object. The gate
// has run, so the rows ask no entitlement of their own.
static tube::Service serviceFor(const std::shared_ptr<Bundlewright>& object) {
    // One placement shared by all the rows, so that a connection's requests run on its own serial
    // queue. Each lambda below holds its own copy of the shared pointer, which keeps the service
    // object alive for as long as a row exists.
    const tube::RunOn here = tube::RunOn::connection();
    return tube::service<P>(
        tube::row<P::MigrateMobileContent>(nullptr, here,
                                           [object](const tube::Caller&, Bundlewright::ErrorReply r) {
                                               object->migrateMobileContentWithCompletion(
                                                   std::move(r));
                                           }),
        tube::row<P::WipeStagingRoot>(nullptr, here,
                                      [object](const tube::Caller&, Bundlewright::ErrorReply r) {
                                          object->wipeStagingRootWithCompletion(std::move(r));
                                      }),
        tube::row<P::StageItem>(nullptr, here,
                                [object](const tube::Caller&, std::optional<std::string> item,
                                         Bundlewright::StageReply r) {
                                    // The optional is passed on as it came: a missing item is
                                    // answered by the request itself, not here.
                                    object->stageItemAtURL(item, std::move(r));
                                }),
        tube::row<P::MigrateSystemAppData>(nullptr, here,
                                           [object](const tube::Caller&, Bundlewright::ErrorReply r) {
                                               object->migrateSystemAppDataWithCompletion(std::move(r));
                                           }),
        tube::row<P::CreateSafeHarbor>(
            nullptr, here,
            [object](const tube::Caller&, std::string identifier, int32_t type, std::string from,
                     Bundlewright::ErrorReply r) {
                object->createSafeHarborWithIdentifier(identifier, type, from, std::move(r));
            }),
        tube::row<P::CreateAppSnapshot>(
            nullptr, here,
            [object](const tube::Caller&, std::string bundleID, std::string to, bool onlyV1,
                     bool placeholderOnly, Bundlewright::SnapshotReply r) {
                // The two flags are both bool, so swapping them would still compile. Keep the
                // order onlyV1, placeholderOnly in the row and in the call.
                object->createAppSnapshotWithBundleID(bundleID, to, onlyV1, placeholderOnly,
                                                      std::move(r));
            }));
}

bool BundlewrightDelegate::listener_shouldAcceptNewConnection(
    const std::shared_ptr<platform::tube::Connection>& connection) const {
    // Stands before any other step, because the rows exported below check nothing more. A refused
    // peer gets no object and no rows.
    if (!entitlementGrants(connection->copyEntitlementValue(kBundlewrightAllowedEntitlement))) {
        ZELog(kZELogLevelError, "-[BundlewrightDelegate listener:shouldAcceptNewConnection:]",
              "connection attempt from pid %d missing entitlement: %@",
              int(connection->processIdentifier()), kBundlewrightAllowedEntitlement);
        return false;
    }
    // A new object for each connection, while the environment behind it is shared by them all.
    auto object = std::make_shared<Bundlewright>(env_);
    // Kept as a weak pointer by the object, so that an object held by the connection's rows does
    // not hold the connection in turn.
    object->setConnection(connection);
    serviceFor(object).exportOn(*connection);
    // Both handlers are empty, as the service object has no work to stop or state to tidy when its
    // peer goes away.
    connection->setInterruptionHandler([] {});
    connection->setInvalidationHandler([] {});
    return true;
}

} // namespace installhelper
