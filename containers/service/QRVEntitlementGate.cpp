/*
 * Decides whether a caller may use a command row and builds the client object that its handler
 * works with. The caller's identity is read from the connection, its entitlements are weighed
 * against the row, and a caller that gets through has its self-registered entitlements brought up
 * to date before the client object is made. A closed row without a grant ends in null. The refresh
 * shares the code-signing mapping, whose change count lets a caller's mark skip repeated work.
 */
#include "containers/service/QRVEntitlementGate.h"

#include "containers/codesigning/QRVCodeSigningMapping.h"
#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVLog.h"
#include "platform/tube/Caller.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Peer.h"

#include <cstring>
#include <vector>

namespace crated {

using platform::Dictionary;
using platform::Value;

namespace {

// The one entitlement rule of every service: a boolean true, or a number whose boolean value
// is true.
bool booleanValue(const Dictionary& entitlements, const char* key) {
    auto it = entitlements.find(key);
    return it != entitlements.end() && platform::tube::Caller::entitlementAllows(it->second);
}

// What a caller's entitlements give it for one row; the defaults grant nothing. An unset
// wipeIdentifiers means that no list applies, while a set but empty one means a list that names no
// container.
struct Grant {
    bool entitled = false;
    bool otherIdLookup = false;
    std::optional<std::vector<std::string>> wipeIdentifiers;
};

Grant grantFor(const Dictionary& entitlements, const QRVCommandRow& row) {
    Grant grant;
    const bool allowed = booleanValue(entitlements, kQRVEntitlementAllowed);
    // The general entitlement implies the look-up of other identifiers. This is worked out for
    // each row, whether or not the row itself is granted.
    grant.otherIdLookup = allowed || booleanValue(entitlements, kQRVEntitlementOtherIdLookup);
    // Compares the text and not the pointers, so the result does not depend on where the constant
    // is stored. Other rows need only a boolean value and leave here.
    if (std::strcmp(row.entitlement, kQRVEntitlementWipeContainer) != 0) {
        grant.entitled = allowed || booleanValue(entitlements, row.entitlement);
        return grant;
    }
    auto it = entitlements.find(kQRVEntitlementWipeContainer);
    // An array grants the row and limits it to the listed identifiers, even for a caller that also
    // holds the general entitlement. Elements that are not strings are left out, so an array of
    // two strings and a number gives two identifiers.
    if (it != entitlements.end() && it->second.isArray()) {
        grant.entitled = true;
        grant.wipeIdentifiers.emplace();
        for (const Value& identifier : it->second.asArray()) {
            if (identifier.isString())
                grant.wipeIdentifiers->push_back(identifier.asString());
        }
        return grant;
    }
    QRVLog(kQRVLogLevelError, "checkEntitlementsAndInitClientObject",
           "No entitled containers to wipe");
    // Without an array, a boolean true under the wipe key is not enough: only the general
    // entitlement grants the row, and no list goes with it.
    grant.entitled = allowed;
    return grant;
}

// Entitlements a caller registered itself follow its signature; the installer's do not.
void refreshCallerRegisteredEntitlements(const Dictionary& entitlements,
                                         const std::string& identifier) {
    // Returns early only when the identifier has stored information that it did not register
    // itself. An identifier with nothing stored goes on and is registered.
    if (!QRVCodeSigningMapping::sharedInstance().identifierHasCallerRegisteredEntitlements(
            identifier) &&
        QRVCodeSigningMapping::sharedInstance().codeSigningInfoExistForIdentifier(identifier))
        return;
    const uint64_t result =
        QRVCodeSigningMapping::sharedInstance().processCallerRegisteredEntitlements(entitlements,
                                                                                    identifier);
    // A failure is logged and goes no further, so it does not change whether the caller gets the
    // row.
    if (result != kQRVErrorCodeSuccess) {
        QRVLog(kQRVLogLevelError, "checkEntitlementsAndInitClientObject",
               "Error processing entitlements for %@ : %llu", identifier, result);
    }
}

// Brings them up to date unless the mark shows nothing stored since the last time.
void refreshUnlessUnchanged(const Dictionary& entitlements, const std::string& identifier,
                            QRVRegistrationMark* mark) {
    QRVCodeSigningMapping& mapping = QRVCodeSigningMapping::sharedInstance();
    if (!mark) {
        refreshCallerRegisteredEntitlements(entitlements, identifier);
        return;
    }
    // Read before: a change made meanwhile, even by this refresh, is seen next time.
    const QRVRegistrationMark now{&mapping, mapping.changeCount()};
    // A fresh mark holds -1 and a negative count is not trusted as a match, so the first call does
    // the refresh. The mapping's address is compared too, since a count from another mapping says
    // nothing about this one. If the count is 7 before a refresh that raises it to 8, the mark
    // keeps 7 and the next call refreshes once more.
    if (now.changes >= 0 && mark->mapping == now.mapping && mark->changes == now.changes)
        return;
    refreshCallerRegisteredEntitlements(entitlements, identifier);
    *mark = now;
}

} // namespace

QRVCallerIdentity QRVCallerIdentity::ofConnection(const platform::tube::Connection& connection) {
    QRVCallerIdentity caller;
    caller.pid = connection.processIdentifier();
    caller.userId = connection.effectiveUserIdentifier();
    auto peer = connection.peer();
    const platform::codesign::CodeSigningIdentity* identity = peer ? peer->identity() : nullptr;
    // The pid and the user id are already filled in, so a caller without a signature can still be
    // named in the log. With neither identifier nor entitlements it can use open rows only.
    if (!identity) {
        caller.signingError = platform::Error::withDescription(
            platform::kPOSIXErrorDomain, EPERM, "the executable carries no verified signature");
        return caller;
    }
    caller.signingIdentifier = identity->identifier;
    caller.entitlements = identity->entitlements;
    return caller;
}

std::shared_ptr<QRVClientConnection>
checkEntitlementsAndInitClientObject(const QRVCallerIdentity& caller, const QRVCommandRow& row,
                                     QRVRegistrationMark* mark) {
    // A missing identifier is logged but does not refuse the caller by itself; the grant and the
    // row's open flag decide.
    if (!caller.signingIdentifier) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Failed to copy signing ID for pid %d : %@",
               int(caller.pid), caller.signingError);
    }
    Grant grant;
    if (caller.entitlements) {
        grant = grantFor(*caller.entitlements, row);
        // A caller about to be refused stores nothing in the code-signing mapping, and without an
        // identifier there is no key to store under.
        if ((grant.entitled || row.open) && caller.signingIdentifier)
            refreshUnlessUnchanged(*caller.entitlements, *caller.signingIdentifier, mark);
    }
    if (!grant.entitled && !row.open) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "connection attempt from pid %d (%@) missing required entitlement: %s",
               int(caller.pid), caller.signingIdentifier, row.entitlement);
        return nullptr;
    }
    // For an open row the grant may still say not entitled. That flag is passed on, so the
    // difference is not lost after the gate.
    return std::make_shared<QRVClientConnection>(caller.signingIdentifier, caller.userId,
                                                 grant.entitled, grant.otherIdLookup,
                                                 std::move(grant.wipeIdentifiers));
}

} // namespace crated
