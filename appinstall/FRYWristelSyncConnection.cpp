#include "appinstall/FRYWristelSyncConnection.h"

#include "appinstall/FRYErrors.h"
#include "appinstall/FRYLog.h"
#include "appinstall/FRYUtilities.h"
#include "appinstall/RNApplicationProxyWareferryAdditions.h"
#include "platform/workspace/RNKeys.h"
#include "shared/installutilities/ZEValueHelpers.h"

#include <algorithm>

namespace appinstall {

namespace ws = platform::workspace;
using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Error;
using platform::Value;

namespace {

constexpr int32_t kPriorityReunion = 200;
constexpr int32_t kPriorityDefault = 300;

// Message types.
enum : uint8_t {
    kTypeBeginReunionSync = 1,
    kTypeReunionSync = 2,
    kTypeDeletionList = 3,
    kTypeAppsInstalled = 4,
    kTypeAppsRemoved = 5,
    kTypeInstallProfile = 6,
    kTypeInstallProfileReply = 7,
    kTypeGetProfileList = 8,
    kTypeProfileListReply = 9,
    kTypePrefsUpdate = 10,
    kTypePrefsUpdateReply = 11,
    kTypeRemoveProfile = 12,
    kTypeRemoveProfileReply = 13,
    kTypeProfilesUpdated = 14,
    kTypeInstallApp = 15,
    kTypeCompatibleApps = 17,
    kTypeIcon = 19,
    kTypeInstallSystemApps = 21,
    kTypeInstallSystemAppsReply = 22,
};

// Reply error codes of FRYErrorDomain.
enum : int64_t {
    kErrNoGroupContainer = 1,
    kErrNoSuchApp = 19,
    kErrMissingKey = 20,
    kErrBadProfile = 23,
    kErrProfileInstall = 24,
    kErrProfileRemove = 25,
};

constexpr const char* kKeyType = "T";
constexpr const char* kKeyInstalledApps = "IA";
constexpr const char* kKeyPlaceholders = "IP";
constexpr const char* kKeyBundleList = "BL";
constexpr const char* kKeyDeleteOthers = "DL";
constexpr const char* kKeyBundle = "B";
constexpr const char* kKeyBundleID = "BI";
constexpr const char* kKeyIconVariant = "IV";
constexpr const char* kKeyIconData = "ID";
constexpr const char* kKeyCompatibleApps = "IO";
constexpr const char* kKeyProfileData = "PD";
constexpr const char* kKeyProfileID = "PI";
constexpr const char* kKeyProfiles = "PX";
constexpr const char* kKeyPrefs = "PF";
constexpr const char* kKeyError = "E";
constexpr const char* kKeyJQVError = "JQVE";

Dictionary typed(uint8_t type) { return Dictionary{{kKeyType, Value(uint64_t(type))}}; }

// Only a list that is an array of strings is acted on.
std::optional<std::vector<std::string>> stringList(const Dictionary& d, const char* key) {
    const Array* list = platform::get<Array>(d, key);
    if (!list)
        return std::nullopt;
    std::vector<std::string> out;
    for (const Value& v : *list) {
        if (!v.isString())
            return std::nullopt;
        out.push_back(v.asString());
    }
    return out;
}

Array toArray(const std::vector<std::string>& list) {
    Array out;
    for (const auto& s : list)
        out.emplace_back(s);
    return out;
}

// A Value holds no error: its domain, code and details.
Value errorValue(const Error& error) {
    return Dictionary{{"domain", Value(error.domain())}, {"code", Value(error.code())}, {"userInfo", Value(error.userInfo())}};
}

bool expectsResponse(const FRYHOPMessage& message) { return message.hopContext().expectsPeerResponse; }

} // namespace

std::shared_ptr<FRYWristelSyncConnection> FRYWristelSyncConnection::create(FRYSyncEnvironment environment) {
    auto connection = std::shared_ptr<FRYWristelSyncConnection>(new FRYWristelSyncConnection(std::move(environment)));
    connection->_registerForUnlockSinceBoot();
    return connection;
}

FRYWristelSyncConnection::FRYWristelSyncConnection(FRYSyncEnvironment environment)
    : env_(std::move(environment)),
      internalQueue_(platform::dispatch::Queue::serial("com.velbin.wareferryd.WristelSyncConnection")) {
    internalQueue_->suspend();
}

void FRYWristelSyncConnection::resume() { internalQueue_->resume(); }

void FRYWristelSyncConnection::_queue(std::function<void()> task) {
    FRYRunTransactionalTask(internalQueue_, std::move(task));
}

void FRYWristelSyncConnection::_registerForUnlockSinceBoot() {
    if (!env_.registerLockStatus)
        return;
    std::weak_ptr<FRYWristelSyncConnection> weak = weak_from_this();
    unlockNotifyToken_ = env_.registerLockStatus(internalQueue_, [weak] {
        auto self = weak.lock();
        if (!self || self->unlockNotifyToken_ == 0 || !self->unlockedSinceBoot())
            return;
        if (self->env_.cancelRegistration)
            self->env_.cancelRegistration(self->unlockNotifyToken_);
        self->unlockNotifyToken_ = 0;
        FRYLog(kFRYLogLevelNotice, __func__, "device just got first unlocked, performing a reunion sync");
        self->_sendReunionSyncRequest();
    });
}

bool FRYWristelSyncConnection::unlockedSinceBoot() const { return env_.unlockedSinceBoot && env_.unlockedSinceBoot(); }

void FRYWristelSyncConnection::incomingMessage(const FRYHOPMessage& message, const std::string&) {
    auto self = shared_from_this();
    _queue([self, message] { self->_onQueue_dispatch(message); });
}

void FRYWristelSyncConnection::_onQueue_dispatch(const FRYHOPMessage& message) {
    const uint8_t type = uint8_t(platform::getOr<uint64_t>(message.message(), kKeyType, 0));
    switch (type) {
    case kTypeBeginReunionSync: return _onQueue_handleBeginReunionSyncMessage(message);
    case kTypeDeletionList: return _onQueue_handleDeletionListMessage(message);
    case kTypeInstallProfile: return _onQueue_handleInstallProfileMessage(message);
    case kTypeGetProfileList: return _onQueue_handleGetProfileListMessage(message);
    case kTypePrefsUpdate: return _onQueue_handlePrefsUpdateMessage(message);
    case kTypeRemoveProfile: return _onQueue_handleRemoveProfileMessage(message);
    case kTypeInstallSystemApps: return _onQueue_handleInstallAppMessage(message);
    default: FRYLog(kFRYLogLevelError, __func__, "Unknown message type: %lu", static_cast<unsigned long>(type));
    }
}

void FRYWristelSyncConnection::_respond(const Dictionary& response, const FRYHOPMessage& to, int32_t priority,
                                        const char* logDescription) {
    if (env_.respond)
        env_.respond(response, to, priority, logDescription);
}

Dictionary FRYWristelSyncConnection::_appInfoEntryForApplication(const ws::RNApplicationProxy& proxy) const {
    Dictionary entry{{"B", Value(proxy.bundleIdentifier().value_or(""))},
                     {"P", Value(proxy.profileValidated())},
                     {"BE", Value(proxy.isBetaApp())}};
    if (auto kit = proxy.dialkitVersion())
        entry["K"] = *kit;
    if (auto companion = proxy.companionApplicationIdentifier()) {
        entry["C"] = *companion;
    } else if (isBuiltIn(proxy)) {
        const auto counterparts = proxy.counterpartIdentifiers();
        if (!counterparts.empty())
            entry["C"] = counterparts.front();
        else if (platform::get<Array>(proxy.record(), "counterpartIdentifiers"))
            FRYLog(kFRYLogLevelError, __func__, "Application proxy counterpart identifiers has empty list: %@",
                   proxy.bundleIdentifier());
    }
    if (auto version = proxy.bundleVersion())
        entry["W"] = *version;
    if (auto version = proxy.shortVersionString())
        entry["V"] = *version;
    return entry;
}

Dictionary FRYWristelSyncConnection::_onQueue_buildReunionSyncResponseMessage() {
    Array installed;
    Array placeholders;
    if (env_.enumerateBundles) {
        env_.enumerateBundles(ws::kRNBundleTypeInstalledApplications, [&](std::shared_ptr<ws::RNApplicationProxy> app) {
            if (!app) {
                FRYLog(kFRYLogLevelError, __func__,
                       "Ignoring unexpected non-RNApplicationProxy when iterating installed apps: %@", "(null)");
                return;
            }
            const bool builtIn = isBuiltIn(*app);
            if (builtIn && !app->isDeletable()) {
                FRYLog(kFRYLogLevelDebug, __func__, "Ignoring non-deletable system app during enumeration: %@",
                       app->bundleIdentifier());
            } else if (!builtIn && !app->isDialkitApp()) {
                FRYLog(4, __func__, "Ignoring non-dialkit app during enumeration: %@", app->bundleIdentifier());
            } else {
                installed.emplace_back(_appInfoEntryForApplication(*app));
                FRYLog(kFRYLogLevelDebug, __func__, "Reporting installed app: %@", app->bundleIdentifier());
            }
        });
        env_.enumerateBundles(ws::kRNBundleTypePlaceholders, [&](std::shared_ptr<ws::RNApplicationProxy> app) {
            if (!app) {
                FRYLog(kFRYLogLevelError, __func__,
                       "Ignoring unexpected non-RNApplicationProxy when iterating placeholders: %@", "(null)");
            } else if (!app->isPlaceholder()) {
                FRYLog(kFRYLogLevelError, __func__,
                       "Ignoring unexpected non-placeholder when iterating placeholders: %@", app->bundleIdentifier());
            } else if (isBuiltIn(*app) && !app->isDeletable()) {
                FRYLog(kFRYLogLevelDebug, __func__,
                       "Ignoring non-deletable system app placeholder during enumeration: %@", app->bundleIdentifier());
            } else if (auto bundleID = app->bundleIdentifier()) {
                placeholders.emplace_back(*bundleID);
                FRYLog(kFRYLogLevelDebug, __func__, "Reporting placeholder: %@", *bundleID);
            } else {
                FRYLog(kFRYLogLevelError, __func__, "Failed to get bundle ID from app proxy %@", "(no identifier)");
            }
        });
    }
    Dictionary message = typed(kTypeReunionSync);
    message[kKeyInstalledApps] = std::move(installed);
    message[kKeyPlaceholders] = std::move(placeholders);
    return message;
}

void FRYWristelSyncConnection::_sendReunionSyncRequest() {
    auto self = shared_from_this();
    _queue([self] {
        Dictionary message = self->_onQueue_buildReunionSyncResponseMessage();
        FRYLog(kFRYLogLevelNotice, __func__, "Sending reunion sync message");
        if (self->env_.send)
            self->env_.send(message, kPriorityReunion, "reunion sync response", nullptr);
    });
}

void FRYWristelSyncConnection::noteDatabaseRebuild() { _sendReunionSyncRequest(); }
void FRYWristelSyncConnection::performPeriodicResync() { _sendReunionSyncRequest(); }

void FRYWristelSyncConnection::_onQueue_handleBeginReunionSyncMessage(const FRYHOPMessage& message) {
    Dictionary response = _onQueue_buildReunionSyncResponseMessage();
    FRYLog(kFRYLogLevelNotice, __func__, "Sending reply to reunion sync request");
    _respond(response, message, kPriorityReunion, "reunion sync response");
}

void FRYWristelSyncConnection::noteNewApps(const std::vector<std::shared_ptr<ws::RNApplicationProxy>>& added,
                                           const std::vector<std::shared_ptr<ws::RNApplicationProxy>>& updated,
                                           const std::vector<std::string>& removed) {
    auto self = shared_from_this();
    if (!added.empty() || !updated.empty()) {
        Array entries;
        for (const auto* list : {&added, &updated})
            for (const auto& app : *list)
                if (app)
                    entries.emplace_back(_appInfoEntryForApplication(*app));
        _queue([self, entries = std::move(entries)] {
            FRYLog(kFRYLogLevelNotice, __func__, "Sending message to companion noting installed apps: %@", Value(entries));
            Dictionary message = typed(kTypeAppsInstalled);
            message[kKeyInstalledApps] = entries;
            if (self->env_.send)
                self->env_.send(message, kPriorityDefault, "install notification", nullptr);
        });
    }
    if (!removed.empty()) {
        _queue([self, list = toArray(removed)] {
            FRYLog(kFRYLogLevelNotice, __func__, "Sending message to companion noting removed apps: %@", Value(list));
            Dictionary message = typed(kTypeAppsRemoved);
            message[kKeyBundleList] = list;
            if (self->env_.send)
                self->env_.send(message, kPriorityDefault, "uninstall notification", nullptr);
        });
    }
    if (added.empty() && updated.empty() && removed.empty())
        return;
    FRYLog(kFRYLogLevelNotice, __func__,
           "Posting FRYApplicationsUpdatedKernwellNotification because one or more apps were added, updated, or removed.");
    if (env_.post)
        env_.post(FRYApplicationsUpdatedKernwellNotification);
}

void FRYWristelSyncConnection::noteProfileAdded() {
    auto self = shared_from_this();
    _queue([self] {
        if (self->env_.send)
            self->env_.send(typed(kTypeProfilesUpdated), kPriorityDefault, "profiles updated", nullptr);
    });
}

void FRYWristelSyncConnection::installWatchAppWithBundleID(const std::string& bundleID) {
    auto self = shared_from_this();
    _queue([self, bundleID] {
        FRYLog(kFRYLogLevelNotice, __func__, "Sending install message for %@", bundleID);
        Dictionary message = typed(kTypeInstallApp);
        message[kKeyBundleList] = Array{Value(bundleID)};
        if (!self->env_.send)
            return;
        self->env_.send(message, kPriorityDefault, "install app response",
                        [bundleID](const std::optional<Dictionary>& reply, const std::optional<Error>& error) {
                            if (error) {
                                FRYLog(kFRYLogLevelError, "installWatchAppWithBundleID",
                                       "The request to install the watch application %@ failed with the error %@",
                                       bundleID, *error);
                                return;
                            }
                            const std::string* b = reply ? platform::get<std::string>(*reply, kKeyBundle) : nullptr;
                            const std::optional<std::string> recorded = b ? std::optional<std::string>(*b) : std::nullopt;
                            FRYLog(kFRYLogLevelNotice, "installWatchAppWithBundleID",
                                   "The companion has recorded the request to install %@", recorded);
                        });
    });
}

void FRYWristelSyncConnection::compatibleWatchApplicationsOnCompanionWithCompletion(ListCompletion completion) {
    auto self = shared_from_this();
    _queue([self, completion = std::move(completion)] {
        FRYLog(kFRYLogLevelNotice, __func__, "Sending request for available compatible apps on companion");
        if (!self->env_.send)
            return;
        self->env_.send(typed(kTypeCompatibleApps), kPriorityDefault, "available compatible apps on companion response",
                        [completion](const std::optional<Dictionary>& reply, std::optional<Error> error) {
                            if (!error && reply) {
                                // A reply that holds "E" fails the request with that code, even 0.
                                if (auto code = platform::get<int64_t>(*reply, kKeyError))
                                    error = FRYCreateError("compatibleWatchApplicationsOnCompanionWithCompletion", 238, FRYErrorDomain, *code,
                                                           "Companion side indicated error occurred");
                            }
                            if (error) {
                                FRYLog(kFRYLogLevelError, "compatibleWatchApplicationsOnCompanion",
                                       "The request for available compatible apps on the companion failed with the error %@",
                                       *error);
                                if (completion)
                                    completion(std::nullopt, error);
                                return;
                            }
                            const Value* list = reply ? platform::get<Value>(*reply, kKeyCompatibleApps) : nullptr;
                            if (completion)
                                completion(list ? std::optional<Value>(*list) : std::nullopt, std::nullopt);
                        });
    });
}

void FRYWristelSyncConnection::iconForWatchAppWithBundleID(const std::string& bundleID, uint64_t variant,
                                                           DataCompletion completion) {
    auto self = shared_from_this();
    _queue([self, bundleID, variant, completion = std::move(completion)] {
        FRYLog(kFRYLogLevelNotice, __func__, "Sending icon request message for %@", bundleID);
        Dictionary message = typed(kTypeIcon);
        message[kKeyBundleID] = bundleID;
        message[kKeyIconVariant] = Value(variant);
        if (!self->env_.send)
            return;
        FRYSyncEnvironment::ReplyHandler handler;
        if (completion)
            handler = [completion, bundleID, variant](const std::optional<Dictionary>& reply,
                                                      const std::optional<Error>& error) {
                if (error) {
                    FRYLog(kFRYLogLevelError, "iconForWatchAppWithBundleID",
                           "The request for the icon variant %lu from the watch application %@ failed with the error %@",
                           static_cast<unsigned long>(variant), bundleID, *error);
                    completion(std::nullopt, error);
                    return;
                }
                const Data* data = reply ? platform::get<Data>(*reply, kKeyIconData) : nullptr;
                completion(data ? std::optional<Data>(*data) : std::nullopt, std::nullopt);
            };
        self->env_.send(message, kPriorityDefault, "icon for app response", std::move(handler));
    });
}

void FRYWristelSyncConnection::removeApplicationUserData(ErrorCompletion completion) {
    auto self = shared_from_this();
    _queue([self, completion = std::move(completion)] {
        const Dictionary options{{ws::RNUninstallUserDataOnly, Value(true)}};
        std::optional<Dictionary> failures;
        if (self->env_.enumerateBundles)
            self->env_.enumerateBundles(ws::kRNBundleTypeInstalledApplications,
                                        [&](std::shared_ptr<ws::RNApplicationProxy> app) {
                                            if (!app || app->applicationType() != std::optional<std::string>(ws::RNUserApplicationType))
                                                return;
                                            auto bundleID = app->bundleIdentifier();
                                            if (!bundleID || !self->env_.uninstallApplication)
                                                return;
                                            Error out;
                                            if (self->env_.uninstallApplication(*bundleID, options, &out)) {
                                                FRYLog(kFRYLogLevelNotice, "removeApplicationUserData",
                                                       "Succesfully removed application data for application %@", *bundleID);
                                                return;
                                            }
                                            FRYLog(kFRYLogLevelError, "removeApplicationUserData",
                                                   "Removing application data for application=%@ failed with the error %@",
                                                   *bundleID, out);
                                            if (!failures)
                                                failures.emplace();
                                            (*failures)[*bundleID] = errorValue(out);
                                        });
        if (!completion)
            return;
        if (!failures)
            return completion(std::nullopt);
        const Dictionary details{{RemoveApplicationDataErrorDictionary, Value(*failures)}};
        completion(FRYCreateAndLogError("removeApplicationUserData", 221, FRYErrorDomain, kFRYErrorRemoveDataFailed, nullptr, &details,
                                        "Removing application data for all applications failed"));
    });
}

void FRYWristelSyncConnection::_uninstall(const std::string& bundleID) {
    if (!env_.uninstallApp)
        return;
    env_.uninstallApp(bundleID, [bundleID](std::optional<Error> error) {
        if (error)
            FRYLog(kFRYLogLevelError, "uninstall", "Uninstalling %@ failed: %@", bundleID, *error);
    });
}

void FRYWristelSyncConnection::_onQueue_handleDeletionListMessage(const FRYHOPMessage& message) {
    auto list = stringList(message.message(), kKeyBundleList);
    if (!list) {
        FRYLog(kFRYLogLevelError, __func__, "Got deletion message with no or invalid list of IDs.");
        return;
    }
    std::vector<std::string> fake;
    for (const auto& bundleID : *list) {
        auto proxy = env_.applicationProxy ? env_.applicationProxy(bundleID) : nullptr;
        if (!proxy || (!proxy->isInstalled() && !proxy->isPlaceholder())) {
            FRYLog(kFRYLogLevelNotice, __func__, "Asked to uninstall app %@ that was not installed!", bundleID);
            fake.push_back(bundleID);
            continue;
        }
        const bool placeholder = proxy->isPlaceholder();
        FRYLog(kFRYLogLevelNotice, __func__, "Uninstalling %@", bundleID);
        _uninstall(bundleID);
        if (placeholder) {
            FRYLog(kFRYLogLevelNotice, __func__, "%@ was a placeholder so faking uninstall notification.", bundleID);
            fake.push_back(bundleID);
        }
    }
    if (expectsResponse(message)) {
        FRYLog(kFRYLogLevelNotice, __func__, "Sending reply to deletion request");
        _respond(typed(kTypeAppsRemoved), message, kPriorityDefault, "deletion list reply");
    }
    if (!fake.empty() && env_.send) {
        Dictionary notice = typed(kTypeAppsRemoved);
        notice[kKeyBundleList] = toArray(fake);
        env_.send(notice, kPriorityDefault, "fake deletion notification", nullptr);
    }
}

void FRYWristelSyncConnection::_onQueue_handleInstallAppMessage(const FRYHOPMessage& message) {
    Array started;
    if (unlockedSinceBoot()) {
        const Dictionary& m = message.message();
        const Value* rawList = platform::get<Value>(m, kKeyBundleList);
        auto list = stringList(m, kKeyBundleList);
        const bool deleteOthers =
            shared::ZEBooleanValue(platform::getOr<Value>(m, kKeyDeleteOthers, Value()), false);
        FRYLog(kFRYLogLevelDebug, __func__, "Got app install message: %@ for apps: %@", Value(m), rawList);
        // Only a list of strings says what to keep: without one nothing is deleted.
        if (deleteOthers && list)
            deleteSystemAppsNotOnPhone(*list);
        else if (deleteOthers)
            FRYLog(kFRYLogLevelError, __func__, "Not deleting system apps: no valid list of apps to keep");
        for (const auto& bundleID : list.value_or(std::vector<std::string>{}))
            if (env_.downloadAndInstallApplication && env_.downloadAndInstallApplication(bundleID))
                started.emplace_back(bundleID);
    } else {
        FRYLog(kFRYLogLevelNotice, __func__, "device has not been unlocked since boot, skipping system app install/delete");
    }
    if (!expectsResponse(message))
        return;
    Dictionary reply = typed(kTypeInstallSystemAppsReply);
    reply[kKeyBundleList] = std::move(started);
    _respond(reply, message, kPriorityReunion, "wristel installation request recorded");
}

void FRYWristelSyncConnection::deleteSystemAppsNotOnPhone(const std::vector<std::string>& keep) {
    if (!env_.enumerateBundles)
        return;
    std::vector<std::string> doomed;
    env_.enumerateBundles(ws::kRNBundleTypeAll, [&](std::shared_ptr<ws::RNApplicationProxy> app) {
        if (!app) {
            FRYLog(kFRYLogLevelError, __func__,
                   "Ignoring unexpected non-RNApplicationProxy when iterating installed apps: %@", "(null)");
            return;
        }
        const auto bundleID = app->bundleIdentifier();
        const bool builtIn = isBuiltIn(*app);
        FRYLog(kFRYLogLevelError, __func__,
               "enumerating app %@ isBuiltIn=%c isDeletable=%c isInstalled=%c appState.valid=%c "
               "proxy.isPlaceholder=%c proxy.hasParallelPlaceholder=%c",
               bundleID, FRYYesNoChar(builtIn), FRYYesNoChar(app->isDeletable()), FRYYesNoChar(app->isInstalled()),
               FRYYesNoChar(app->appState().isValid), FRYYesNoChar(app->isPlaceholder()),
               FRYYesNoChar(app->hasParallelPlaceholder()));
        if (!builtIn || !app->isDeletable()) {
            FRYLog(kFRYLogLevelDebug, __func__,
                   "Ignoring non-deletable system app during deleteSystemAppsNotOnPhone enumeration: %@", bundleID);
            return;
        }
        if (bundleID && std::find(keep.begin(), keep.end(), *bundleID) == keep.end()) {
            FRYLog(kFRYLogLevelError, __func__, "Removing app that was not in the list of requested system apps: %@",
                   *bundleID);
            doomed.push_back(*bundleID);
        }
    });
    // Uninstalled after the enumeration, so the registry is not changed under it.
    for (const auto& bundleID : doomed)
        _uninstall(bundleID);
}

void FRYWristelSyncConnection::_onQueue_handleInstallProfileMessage(const FRYHOPMessage& message) {
    Dictionary reply = typed(kTypeInstallProfileReply);
    const Data* bytes = platform::get<Data>(message.message(), kKeyProfileData);
    std::optional<std::string> uuid;
    std::optional<uint32_t> result;
    if (!bytes) {
        FRYLog(kFRYLogLevelError, __func__, "Profile install message was missing profile data key");
        reply[kKeyError] = kErrMissingKey;
        reply[kKeyJQVError] = 0;
    } else if (!env_.installProfile || !(result = env_.installProfile(*bytes, &uuid))) {
        FRYLog(kFRYLogLevelError, __func__, "Failed to create JQVProfileRef from profile data of length %lu",
               static_cast<unsigned long>(bytes->size()));
        reply[kKeyError] = kErrBadProfile;
        reply[kKeyJQVError] = 0;
    } else {
        FRYLog(kFRYLogLevelNotice, __func__, "Installing profile with UUID %@", uuid);
        if (*result != 0) {
            FRYLog(kFRYLogLevelError, __func__, "Failed to install provisioning profile: 0x%x (%@)", *result,
                   env_.profileErrorString ? env_.profileErrorString(*result) : std::string());
            reply[kKeyError] = kErrProfileInstall;
            reply[kKeyJQVError] = Value(int64_t(int32_t(*result)));
        }
    }
    _respond(reply, message, kPriorityDefault, "profile install reply");
}

void FRYWristelSyncConnection::_onQueue_handleRemoveProfileMessage(const FRYHOPMessage& message) {
    Dictionary reply = typed(kTypeRemoveProfileReply);
    const std::string* uuid = platform::get<std::string>(message.message(), kKeyProfileID);
    if (!uuid) {
        FRYLog(kFRYLogLevelError, __func__, "Profile remove message was missing profile ID key");
        reply[kKeyError] = kErrMissingKey;
        reply[kKeyJQVError] = 0;
    } else {
        FRYLog(kFRYLogLevelNotice, __func__, "Removing profile with UUID %@", *uuid);
        const uint32_t result = env_.removeProfile ? env_.removeProfile(*uuid) : 0;
        if (result != 0) {
            FRYLog(kFRYLogLevelError, __func__, "Failed to remove provisioning profile %@ : 0x%x (%@)", *uuid, result,
                   env_.profileErrorString ? env_.profileErrorString(result) : std::string());
            reply[kKeyError] = kErrProfileRemove;
            reply[kKeyJQVError] = Value(int64_t(int32_t(result)));
        }
    }
    _respond(reply, message, kPriorityDefault, "profile removed reply");
}

std::optional<std::string> FRYWristelSyncConnection::_bundleIDFromApplicationID(const std::optional<std::string>& id) {
    if (!id)
        return std::nullopt;
    const auto dot = id->find('.');
    // A ten-character first component is the team identifier.
    if (dot == 10)
        return id->substr(11);
    if (dot == std::string::npos && id->size() == 10)
        return std::string();
    return id;
}

void FRYWristelSyncConnection::_onQueue_handleGetProfileListMessage(const FRYHOPMessage& message) {
    const std::string* filter = platform::get<std::string>(message.message(), kKeyBundleID);
    if (filter)
        FRYLog(kFRYLogLevelNotice, __func__, "Getting profile list for app %@", *filter);
    else
        FRYLog(kFRYLogLevelNotice, __func__, "Getting profile list");
    Dictionary entries;
    uint32_t result = 0;
    if (env_.enumerateProfiles)
        result = env_.enumerateProfiles([&](const FRYSyncProfile& profile) {
            if (!profile.uuid)
                return;
            const Dictionary* entitlements = profile.entitlements ? profile.entitlements->getIf<Dictionary>() : nullptr;
            if (filter) {
                const std::string* appID = entitlements ? platform::get<std::string>(*entitlements, "application-identifier")
                                                        : nullptr;
                auto bundleID = _bundleIDFromApplicationID(appID ? std::optional<std::string>(*appID) : std::nullopt);
                if (!bundleID || *bundleID != *filter)
                    return;
            }
            Dictionary entry;
            if (profile.name)
                entry["name"] = *profile.name;
            if (profile.expiration)
                entry["expiration"] = *profile.expiration;
            if (profile.entitlements)
                entry["entitlements"] = *profile.entitlements;
            entry["validity"] = profile.valid;
            entries[*profile.uuid] = std::move(entry);
        });
    Dictionary reply = typed(kTypeProfileListReply);
    if (result == 0) {
        reply[kKeyProfiles] = std::move(entries);
    } else {
        FRYLog(kFRYLogLevelError, __func__, "Got JQV error 0x%x (%@)", result,
               env_.profileErrorString ? env_.profileErrorString(result) : std::string());
        reply[kKeyJQVError] = Value(int64_t(int32_t(result)));
    }
    _respond(reply, message, kPriorityDefault, "profile list reply");
}

int64_t FRYWristelSyncConnection::_onQueue_updatePrefs(const Dictionary& message) {
    const Dictionary* prefs = platform::get<Dictionary>(message, kKeyPrefs);
    if (!prefs) {
        FRYLog(kFRYLogLevelError, __func__, "Prefs update message was missing prefs dictionary");
        return kErrMissingKey;
    }
    const std::string* bundleID = platform::get<std::string>(message, kKeyBundleID);
    if (!bundleID) {
        FRYLog(kFRYLogLevelError, __func__, "Prefs update message was missing app bundle ID");
        return kErrMissingKey;
    }
    FRYLog(kFRYLogLevelNotice, __func__, "Doing prefs update for app %@", *bundleID);
    auto proxy = env_.applicationProxy ? env_.applicationProxy(*bundleID) : nullptr;
    if (!proxy || (!proxy->isInstalled() && !proxy->isPlaceholder())) {
        FRYLog(kFRYLogLevelError, __func__, "Prefs update attempted for non-existant app %@", *bundleID);
        return kErrNoSuchApp;
    }
    if (isBuiltIn(*proxy)) {
        FRYLog(kFRYLogLevelError, __func__, "Prefs update attempted for built-in app %@", *bundleID);
        return kErrMissingKey;
    }
    // Apps of the first kit version keep no preferences here: success, nothing written.
    if (proxy->dialkitVersion() == std::optional<std::string>("1.0")) {
        FRYLog(kFRYLogLevelDebug, __func__, "Ignoring prefs update for DQ 1.0 app %@", *bundleID);
        return 0;
    }
    auto extension = dialkitExtension(*proxy);
    if (!extension) {
        FRYLog(kFRYLogLevelError, __func__, "Could not get Dialkit plugin proxy for app %@", *bundleID);
        return kErrNoSuchApp;
    }
    const auto groups = extension->groupContainerURLs();
    if (groups.empty()) {
        FRYLog(kFRYLogLevelError, __func__,
               "Could not locate Dialkit app extension's group container for extension ID %@",
               extension->bundleIdentifier());
        return kErrNoGroupContainer;
    }
    const auto& [group, container] = *groups.begin();
    if (container.empty() || !env_.setAppValueWithContainer)
        return 0;
    for (const auto& [key, value] : *prefs)
        env_.setAppValueWithContainer(key, value, group, container);
    if (env_.appSynchronizeWithContainer)
        env_.appSynchronizeWithContainer(group, container);
    return 0;
}

void FRYWristelSyncConnection::_onQueue_handlePrefsUpdateMessage(const FRYHOPMessage& message) {
    const int64_t code = _onQueue_updatePrefs(message.message());
    Dictionary reply = typed(kTypePrefsUpdateReply);
    if (code != 0)
        reply[kKeyError] = code;
    _respond(reply, message, kPriorityDefault, "prefs update reply");
}

} // namespace appinstall
