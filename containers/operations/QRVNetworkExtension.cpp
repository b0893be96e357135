/*
 * Lets the network session daemon have a data container made or found and then mapped into the
 * network agent's sandbox. The command handler supplies the current mobile user, setChecked vets
 * the identifier, class and caller, and makeAndMap does the work once all three pass. Failures
 * travel as an Error through these helpers and become a numeric code at the single exit of the
 * public method.
 */
#include "containers/operations/QRVNetworkExtension.h"

#include "containers/front/QRVClientConnection.h"
#include "containers/service/QRVCommandHandlers.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVException.h"
#include "containers/storage/QRVContainerCache.h"
#include "containers/storage/QRVGlobalConfiguration.h"
#include "platform/devinfo/DeviceInformation.h"

namespace crated {

using platform::Error;
using platform::Value;

namespace {

// A client without a bundle identifier is refused. The daemon is accepted on any build, the test
// tool on internal builds alone; the device is asked about its build only when the caller is that
// tool.
bool mayCall(const QRVClientConnection& client) {
    const std::optional<std::string>& caller = client.clientBundleIdentifier();
    if (!caller)
        return false;
    if (*caller == kQRVNetworkSessionDaemonIdentifier)
        return true;
    return *caller == kQRVContainerTestToolIdentifier && QDGetBoolAnswer("InternalBuild");
}

// Once the caller and the input passed: the container made (or found), then the network
// agent's sandbox mapping pointed at it.
bool makeAndMap(const QRVClientConnection& client, uint32_t userId, const std::string& identifier,
                QRVContainerContentClass containerClass, Error* error) {
    // The caller was checked above, so the look-up may name any identifier.
    QRVClientConnection lookup(client.clientBundleIdentifier(), true);
    // The look-up's own code becomes the code of the error below, so the caller learns why no
    // container came back.
    uint64_t code = kQRVErrorCodeSuccess;
    auto record = lookup.createOrLookupContainerForUser(userId, Value(identifier), true,
                                                        containerClass, false, true, &code);
    if (!record) {
        *error = QRVCreateError(
            QRV_SITE, kQRVErrorDomain, int64_t(code), nullptr, nullptr, 1,
            "Failed to create the VPN plugin container for the network session daemon: code "
            "%llu, identifier: %@, class: %llu",
            code, identifier, containerClass);
        return false;
    }
    // The mapping is stored under the network agent's identifier, not the container's, with the
    // class and URL taken from the record found. If it fails, the container made above stays, and
    // a later call can find it again.
    if (!QRVContainerCache::sharedInstance().setSandboxContainerMappingForUser(
            userId, kQRVNetworkAgentIdentifier, record->containerClass(), record->url())) {
        *error = QRVCreateError(
            QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidCommand, nullptr, nullptr, 1,
            "Failed to set the sandbox mapping for the network agent to %@", record->url().path());
        return false;
    }
    return true;
}

// The first failed check decides the code: a foreign caller that also sends a wrong class hears
// about invalid arguments. The identifier check must precede asString() at the end.
bool setChecked(const QRVClientConnection& client, uint32_t userId, const Value& identifier,
                QRVContainerContentClass containerClass, Error* error) {
    if (!identifier.isString()) {
        *error = QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArguments, nullptr,
                                nullptr, 1, "Can't act on invalid input: ID: %@", identifier);
        return false;
    }
    // Just these two data classes can be mapped; any other is refused before a container is
    // created.
    if (containerClass != kQRVContainerClassDataApplication &&
        containerClass != kQRVContainerClassDataVPNPlugin) {
        *error = QRVCreateError(
            QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArguments, nullptr, nullptr, 1,
            "Can't set network extension on container of type: %llu, identifier: %@",
            containerClass, identifier);
        return false;
    }
    if (!mayCall(client)) {
        *error =
            QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidCommand, nullptr, nullptr, 1,
                           "Only the network session daemon may set a network extension "
                           "container; caller: %@",
                           client.clientBundleIdentifier());
        return false;
    }
    return makeAndMap(client, userId, identifier.asString(), containerClass, error);
}

} // namespace

void QRVNetworkExtension::setNetworkExtensionForUser(const QRVClientConnection& client,
                                                     uint32_t userId, const Value& identifier,
                                                     QRVContainerContentClass containerClass,
                                                     uint64_t* error) {
    // Collected here so that both an ordinary failure and an exception reach the caller's code
    // through the one conversion at the end.
    Error made;
    bool done = false;
    try {
        done = setChecked(client, userId, identifier, containerClass, &made);
    } catch (...) {
        made = QRVErrorForCurrentException(QRV_SITE);
        done = false;
    }
    if (!done)
        QRVSetErrorCode(error, made);
}

namespace handlers {

QRV_COMMAND_HANDLER(setNetworkExtension) {
    (void)reply;
    // The user comes from the configuration and not from the request. A missing identifier becomes
    // a null Value, which setChecked rejects.
    QRVNetworkExtension::setNetworkExtensionForUser(
        *client, QRVGlobalConfiguration::sharedInstance().currentMobileUserId(),
        request.get<Value>("Identifier").value_or(Value()),
        request.get<QRVRequestNumber>("ContainerClass").value_or(0), error);
}

} // namespace handlers

} // namespace crated
