#include "appinstall/FRYWristelApplicationManagerClient.h"

#include "appinstall/FRYErrors.h"
#include "appinstall/FRYLog.h"
#include "appinstall/FRYProcessName.h"
#include "appinstall/FRYWristelApplicationManagerServiceDelegate.h"
#include "appinstall/FRYWristelSyncConnection.h"
#include "platform/daemon/Daemon.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Row.h"
#include "platform/tube/RunOn.h"

#include <mutex>

namespace appinstall {

using P = FRYWristelApplicationManagerProtocol;
using platform::Data;
using platform::Error;
using platform::Value;

namespace {

struct Request {
    const char* spi;
    const char* type;
};
constexpr Request kRemoveUserData{"RemoveApplicationUserData", "remove user application data from wristel"};
constexpr Request kInstallApp{"InstallDialkitApp", "install dialkit application from companion"};
constexpr Request kCompatibleApps{"availableAppsOnCompanion", "list of available compatible apps on companion"};
constexpr Request kIcon{"IconForDialkitApp", "icon for dialkit application"};

bool listsRequest(const Value& value, const char* spi) {
    if (!value.isArray())
        return false;
    for (const Value& item : value.asArray())
        if (item.isString() && item.asString() == spi)
            return true;
    return false;
}

// The sync connection's completions are copyable; the reply is not.
template <class Reply> std::shared_ptr<Reply> shared(Reply reply) {
    return std::make_shared<Reply>(std::move(reply));
}

} // namespace

FRYWristelApplicationManagerClient::FRYWristelApplicationManagerClient(
    std::weak_ptr<platform::tube::Connection> tubeConnection, SyncConnectionSource syncConnection)
    : tubeConnection_(std::move(tubeConnection)), syncConnection_(std::move(syncConnection)) {}

void FRYWristelApplicationManagerClient::configureService(platform::daemon::Daemon& daemon) {
    static std::once_flag once;
    std::call_once(once, [&daemon] {
        static std::shared_ptr<FRYWristelApplicationManagerServiceDelegate> delegate;
        delegate = std::make_shared<FRYWristelApplicationManagerServiceDelegate>();
        daemon.serve(kFRYApplicationManagerServiceName,
                     [](const std::shared_ptr<platform::tube::Connection>& connection) {
                         return delegate->listener_shouldAcceptNewConnection(connection);
                     });
    });
}

std::optional<Error> FRYWristelApplicationManagerClient::_hasEntitlement(const char* entitlement, const char* spi,
                                                                         const char* requestType) const {
    auto connection = tubeConnection_.lock();
    if (!connection)
        return FRYCreateAndLogError(__func__, 198, FRYErrorDomain, kFRYErrorGeneric, nullptr, nullptr,
                                    "Connection was nil");
    if (listsRequest(connection->copyEntitlementValue(entitlement), spi))
        return std::nullopt;
    const pid_t pid = connection->processIdentifier();
    return FRYCreateAndLogError(__func__, 203, FRYErrorDomain, kFRYErrorNotEntitled, nullptr, nullptr,
                                "Process %@ (pid %d) is missing the value %@ for the %@ entitlement so rejecting %@ request.",
                                FRYProcessNameForPID(pid), int(pid), std::string(spi), std::string(entitlement),
                                std::string(requestType));
}

std::string FRYWristelApplicationManagerClient::clientName() const {
    auto connection = tubeConnection_.lock();
    if (!connection)
        return "Unknown client";
    const pid_t pid = connection->processIdentifier();
    return FRYProcessNameForPID(pid) + " (pid " + std::to_string(pid) + ")";
}

std::shared_ptr<FRYWristelSyncConnection>
FRYWristelApplicationManagerClient::allowed(const char* spi, const char* requestType,
                                            std::optional<Error>* error) const {
    *error = _hasEntitlement(kFRYAllowedSPIEntitlement, spi, requestType);
    if (*error)
        return nullptr;
    FRYLog(kFRYLogLevelDebug, __func__, "Requested by %@", clientName());
    auto sync = syncConnection_ ? syncConnection_() : nullptr;
    if (!sync)
        *error = FRYCreateAndLogError(__func__, __LINE__, FRYErrorDomain, kFRYErrorGeneric, nullptr, nullptr,
                                      "The sync connection with the companion is not available");
    return sync;
}

void FRYWristelApplicationManagerClient::removeApplicationUserData(ErrorReply completion) {
    std::optional<Error> error;
    auto sync = allowed(kRemoveUserData.spi, kRemoveUserData.type, &error);
    if (!sync)
        return completion(error);
    auto reply = shared(std::move(completion));
    sync->removeApplicationUserData([reply](const std::optional<Error>& error) { (*reply)(error); });
}

void FRYWristelApplicationManagerClient::installWatchAppWithBundleID(const std::string& bundleID,
                                                                     ErrorReply completion) {
    std::optional<Error> error;
    auto sync = allowed(kInstallApp.spi, kInstallApp.type, &error);
    if (!sync)
        return completion(error);
    sync->installWatchAppWithBundleID(bundleID);
    // The phone's answer is only logged: the caller learns that the request is on its way.
    completion(std::nullopt);
}

void FRYWristelApplicationManagerClient::compatibleWatchApplicationsOnCompanionWithCompletion(ListReply completion) {
    std::optional<Error> error;
    auto sync = allowed(kCompatibleApps.spi, kCompatibleApps.type, &error);
    if (!sync)
        return completion(std::nullopt, error);
    auto reply = shared(std::move(completion));
    sync->compatibleWatchApplicationsOnCompanionWithCompletion(
        [reply](const std::optional<Value>& list, const std::optional<Error>& error) { (*reply)(list, error); });
}

void FRYWristelApplicationManagerClient::iconForApplicationWithBundleID(const std::string& bundleID, uint32_t variant,
                                                                        DataReply completion) {
    std::optional<Error> error;
    auto sync = allowed(kIcon.spi, kIcon.type, &error);
    if (!sync)
        return completion(std::nullopt, error);
    auto reply = shared(std::move(completion));
    sync->iconForWatchAppWithBundleID(
        bundleID, variant,
        [reply](const std::optional<Data>& icon, const std::optional<Error>& error) { (*reply)(icon, error); });
}

platform::tube::Service FRYWristelApplicationManagerClient::service() {
    namespace tube = platform::tube;
    const tube::RunOn here = tube::RunOn::connection();
    auto self = shared_from_this();
    // The gate is each request's own, against the "allowedSPI" list: the rows ask nothing.
    return tube::service<P>(
        tube::row<P::RemoveApplicationUserData>(
            nullptr, here, [self](const tube::Caller&, ErrorReply r) { self->removeApplicationUserData(std::move(r)); }),
        tube::row<P::InstallWatchApp>(nullptr, here,
                                      [self](const tube::Caller&, std::string bundleID, ErrorReply r) {
                                          self->installWatchAppWithBundleID(bundleID, std::move(r));
                                      }),
        tube::row<P::CompatibleWatchApplications>(nullptr, here,
                                                  [self](const tube::Caller&, ListReply r) {
                                                      self->compatibleWatchApplicationsOnCompanionWithCompletion(
                                                          std::move(r));
                                                  }),
        tube::row<P::IconForApplication>(nullptr, here,
                                         [self](const tube::Caller&, std::string bundleID, uint32_t variant,
                                                DataReply r) {
                                             self->iconForApplicationWithBundleID(bundleID, variant, std::move(r));
                                         }));
}

} // namespace appinstall
