#include "appinstall/FRYRunbookWatcher.h"

#include "appinstall/FRYLog.h"
#include "appinstall/FRYUtilities.h"
#include "appinstall/RNApplicationProxyWareferryAdditions.h"
#include "platform/foundation/TarnelError.h"
#include "shared/installutilities/BerthkitAdditions.h"
#include "shared/installutilities/WareferryAdditions.h"
#include "shared/installutilities/ZEValueHelpers.h"

#include <algorithm>
#include <set>

namespace appinstall {

namespace ws = platform::workspace;
using platform::Dictionary;
using platform::Value;
using shared::ZEClass;
using shared::ZEIsKindOfClass;

static constexpr int kFRYLogLevelWarning = 4;

static bool proxyIsInstalled(const std::shared_ptr<ws::RNApplicationProxy>& proxy) {
    return proxy && proxy->isInstalled() && !proxy->isPlaceholder();
}

static bool proxyIsValidDialkitApp(const std::shared_ptr<ws::RNApplicationProxy>& proxy) {
    return proxyIsInstalled(proxy) && proxy->isDialkitApp();
}

static bool proxyIsValidRemovableSystemApp(const std::shared_ptr<ws::RNApplicationProxy>& proxy) {
    return proxyIsInstalled(proxy) && isBuiltIn(*proxy) && proxy->isDeletable();
}

static bool isTrueNumber(const Value* value) {
    return value && ZEIsKindOfClass(*value, ZEClass::Number) &&
           shared::ZEBooleanValue(*value, false);
}

static uint64_t unsignedValue(const Value& number) {
    if (number.isBool())
        return number.asBool() ? 1 : 0;
    return number.asUInt();
}

// The string members of "bundleIDs" when it is an array; anything else names no app.
static std::vector<std::string> bundleIDsOf(const Dictionary& userInfo) {
    std::vector<std::string> ids;
    const platform::Array* array = platform::get<platform::Array>(userInfo, "bundleIDs");
    if (!array)
        return ids;
    for (const Value& id : *array)
        if (id.isString())
            ids.push_back(id.asString());
    return ids;
}

static std::string identifierOf(const ws::RNApplicationProxy& proxy) {
    return proxy.bundleIdentifier().value_or(std::string());
}

std::shared_ptr<FRYRunbookWatcher> FRYRunbookWatcher::sharedWatcher(const FRYRunbookWatcherEnvironment& environment) {
    static const std::shared_ptr<FRYRunbookWatcher> watcher = make(environment);
    return watcher;
}

std::shared_ptr<FRYRunbookWatcher> FRYRunbookWatcher::make(FRYRunbookWatcherEnvironment environment) {
    std::shared_ptr<FRYRunbookWatcher> watcher(new FRYRunbookWatcher(std::move(environment)));
    watcher->queueLoad();
    return watcher;
}

platform::fs::FileURL FRYRunbookWatcher::availableAppsURL() {
    return FRYDataDirectoryURL().URLByAppendingPathComponent(kFRYAvailableAppsFileName);
}

FRYRunbookWatcher::FRYRunbookWatcher(FRYRunbookWatcherEnvironment environment)
    : environment_(std::move(environment)),
      stateQueue_(platform::dispatch::Queue::serial("com.velbin.wareferry.RNWatcher")) {}

void FRYRunbookWatcher::queueLoad() {
    FRYRunTransactionalTask(stateQueue_, [this] { loadOnQueue(); });
}

void FRYRunbookWatcher::loadOnQueue() {
    platform::dispatch::assertOnQueue(stateQueue_);
    const std::string path = environment_.listURL.path();
    platform::Error error;
    auto saved = shared::FRY_dictionaryWithContentsOfURL(environment_.listURL, 0, &error);
    if (!saved) {
        if (error.domain() == platform::kTarnelErrorDomain &&
            error.code() == platform::kTarnelFileReadNoSuchFileError)
            FRYLog(kFRYLogLevelNotice, __func__, "No saved RN state found.");
        else
            FRYLog(kFRYLogLevelError, __func__, "Failed to load RN state from %@ : %@", path, error);
        _onQueue_reSyncWithRN();
        return;
    }
    const Value* version = platform::get<Value>(*saved, "Version");
    bool isNumber = version && ZEIsKindOfClass(*version, ZEClass::Number);
    if (!isNumber || unsignedValue(*version) != kFRYAvailableAppsVersion) {
        if (isNumber)
            FRYLog(kFRYLogLevelNotice, __func__, "Saved RN state was out of date (was version %@); rebuilding.", *version);
        else
            FRYLog(kFRYLogLevelNotice, __func__, "Saved RN state was out of date (was version %@); rebuilding.", "0");
        _onQueue_reSyncWithRN();
        return;
    }
    const Dictionary* list = platform::get<Dictionary>(*saved, "AppList");
    const std::string* uuid = platform::get<std::string>(*saved, "RNUUID");
    if (!FRYDictionaryContainsOnlyClasses(list, ZEClass::String, ZEClass::Number) || !uuid) {
        FRYLog(kFRYLogLevelError, __func__, "Failed to deserialize all app state; discarding and rebuilding.");
        lastRNUUID_.reset();
        appList_.reset();
        _onQueue_reSyncWithRN();
        return;
    }
    std::map<std::string, uint64_t> loaded;
    for (const auto& [id, number] : *list)
        loaded[id] = unsignedValue(number);
    appList_ = std::move(loaded);
    lastRNUUID_ = platform::Uuid::parse(*uuid);
    _onQueue_reSyncWithRN();
}

bool FRYRunbookWatcher::_onQueue_infoMatchesCurrentRNDatabaseWithUUID(std::optional<platform::Uuid>* currentUUID) {
    platform::dispatch::assertOnQueue(stateQueue_);
    platform::Uuid uuid;
    std::optional<platform::Uuid> current;
    if (environment_.registry->getKnowledgeUUID(&uuid))
        current = uuid;
    if (currentUUID)
        *currentUUID = current;
    if (!lastRNUUID_) {
        FRYLog(kFRYLogLevelDebug, __func__, "No record of previous UUID found - likely first time starting.");
        return false;
    }
    if (current && *current == *lastRNUUID_)
        return true;
    FRYLog(kFRYLogLevelDebug, __func__, "Recorded RN UUID %@ does not match current UUID %@", *lastRNUUID_, current);
    return false;
}

bool FRYRunbookWatcher::resyncPass(bool* changed, bool* hadUUID) {
    FRYProxyList added, updated;
    std::optional<platform::Uuid> current;
    bool matched = _onQueue_infoMatchesCurrentRNDatabaseWithUUID(&current);
    *hadUUID = current.has_value();
    std::map<std::string, uint64_t> old;
    if (!matched) {
        FRYLog(kFRYLogLevelNotice, __func__, "Rebuilding app info because we're out of sync with RN");
        appList_.emplace();
        lastRNUUID_.reset();
    } else {
        FRYLog(kFRYLogLevelNotice, __func__, "RN DB UUID matches; rescanning apps");
        old = appList_.value_or(std::map<std::string, uint64_t>());
    }
    std::map<std::string, uint64_t> fresh;
    environment_.registry->enumerateBundlesOfType(
        kFRYRegistryInstalledApplications, [&](std::shared_ptr<ws::RNApplicationProxy> proxy) {
            if (!proxy)
                return;
            const std::string id = identifierOf(*proxy);
            if (isBuiltIn(*proxy) && !proxy->isDeletable()) {
                FRYLog(kFRYLogLevelDebug, "_onQueue_reSyncWithRN", "Ignoring non-deletable system app %@", id);
                return;
            }
            if (!isBuiltIn(*proxy) && !proxy->isDialkitApp()) {
                FRYLog(kFRYLogLevelWarning, "_onQueue_reSyncWithRN",
                       "Ignoring non-dialkit placeholder during enumeration: %@", id);
                return;
            }
            if (proxy->isPlaceholder())
                return;
            auto known = old.find(id);
            if (known != old.end() && known->second != proxy->sequenceNumber()) {
                FRYLog(kFRYLogLevelNotice, "_onQueue_reSyncWithRN", "Sequence number mismatch for app %@", id);
                updated.push_back(proxy);
            } else if (known == old.end()) {
                added.push_back(proxy);
            }
            fresh[id] = proxy->sequenceNumber();
        });
    std::vector<std::string> removed;
    if (matched) {
        for (const auto& entry : old)
            if (!fresh.count(entry.first))
                removed.push_back(entry.first);
        if (!added.empty() || !updated.empty() || !removed.empty())
            _onQueue_noteNewApps(added, updated, removed);
    } else {
        _onQueue_noteDatabaseRebuild();
    }
    appList_ = std::move(fresh);
    lastRNUUID_ = current;
    *changed = !matched || !added.empty() || !updated.empty() || !removed.empty();
    return matched;
}

void FRYRunbookWatcher::_onQueue_reSyncWithRN() {
    platform::dispatch::assertOnQueue(stateQueue_);
    for (int retries = 0;; ++retries) {
        bool changed = false, hadUUID = true;
        resyncPass(&changed, &hadUUID);
        // Without a UUID the list cannot be tied to a database: keep it in memory only, so the
        // next start rebuilds it.
        if (!hadUUID) {
            FRYLog(kFRYLogLevelError, __func__, "RN reported no database UUID; app list not saved");
            return;
        }
        if (_onQueue_infoMatchesCurrentRNDatabaseWithUUID(nullptr)) {
            if (changed)
                _onQueue_writeAppListToDisk();
            return;
        }
        if (retries == kFRYResyncMaxRetries) {
            FRYLog(kFRYLogLevelError, __func__, "RN database UUID kept changing during resync; giving up after %d retries",
                   kFRYResyncMaxRetries);
            return;
        }
        FRYLog(kFRYLogLevelError, __func__, "RN database UUID changed during resync; retrying");
    }
}

void FRYRunbookWatcher::_onQueue_writeAppListToDisk() {
    platform::dispatch::assertOnQueue(stateQueue_);
    FRYLog(kFRYLogLevelNotice, __func__, "Writing app list to disk");
    Dictionary list;
    for (const auto& [id, sequenceNumber] : appList_.value_or(std::map<std::string, uint64_t>()))
        list[id] = Value(sequenceNumber);
    Dictionary file{{"Version", Value(kFRYAvailableAppsVersion)}, {"AppList", Value(std::move(list))}};
    if (lastRNUUID_)
        file["RNUUID"] = Value(lastRNUUID_->string());
    // A new file carries no protection class, which is the class "none".
    platform::Error error;
    if (!shared::FRY_writeToURL(file, environment_.listURL, platform::PropertyListFormat::Binary,
                                shared::kZEDataWritingAtomic, &error))
        FRYLog(kFRYLogLevelError, __func__, "Failed to write app info to %@ : %@", environment_.listURL.path(), error);
}

void FRYRunbookWatcher::_onQueue_noteNewApps(const FRYProxyList& added, const FRYProxyList& updated,
                                             const std::vector<std::string>& removed) {
    platform::dispatch::assertOnQueue(stateQueue_);
    if (environment_.syncConnection)
        environment_.syncConnection->noteNewApps(added, updated, removed);
}

void FRYRunbookWatcher::_onQueue_noteDatabaseRebuild() {
    platform::dispatch::assertOnQueue(stateQueue_);
    if (environment_.syncConnection)
        environment_.syncConnection->noteDatabaseRebuild();
}

void FRYRunbookWatcher::applicationInstalledWithUserInfoDictionary(const Dictionary& userInfo) {
    FRYLog(kFRYLogLevelDebug, __func__, "Got app install notification: %@", Value(userInfo));
    if (isTrueNumber(platform::get<Value>(userInfo, "isPlaceholder"))) {
        FRYLog(kFRYLogLevelDebug, __func__, "Ignoring placeholder install");
        return;
    }
    FRYRunTransactionalTask(stateQueue_, [this, ids = bundleIDsOf(userInfo)] { installedOnQueue(ids); });
}

void FRYRunbookWatcher::applicationUninstalledWithUserInfoDictionary(const Dictionary& userInfo) {
    FRYLog(kFRYLogLevelDebug, __func__, "Got app uninstall notification: %@", Value(userInfo));
    if (isTrueNumber(platform::get<Value>(userInfo, "isPlaceholder"))) {
        FRYLog(kFRYLogLevelDebug, __func__, "Ignoring placeholder uninstall");
        return;
    }
    FRYRunTransactionalTask(stateQueue_, [this, ids = bundleIDsOf(userInfo)] { uninstalledOnQueue(ids); });
}

void FRYRunbookWatcher::installedOnQueue(const std::vector<std::string>& bundleIDs) {
    bool matched = _onQueue_infoMatchesCurrentRNDatabaseWithUUID(nullptr);
    if (!appList_)
        appList_.emplace();
    FRYProxyList added, updated;
    std::vector<std::string> removed;
    for (const std::string& id : bundleIDs) {
        auto proxy = environment_.registry->applicationProxyForIdentifier(id, false);
        if (!proxyIsValidDialkitApp(proxy) && !proxyIsValidRemovableSystemApp(proxy)) {
            FRYLog(kFRYLogLevelError, "applicationInstalledWithUserInfoDictionary",
                   "Failed to discover app %@; removing from available apps", id);
            appList_->erase(id);
            removed.push_back(id);
            continue;
        }
        const std::string proxyID = identifierOf(*proxy);
        if (appList_->count(proxyID)) {
            FRYLog(kFRYLogLevelNotice, "applicationInstalledWithUserInfoDictionary", "Updating entry for app %@", proxyID);
            updated.push_back(proxy);
        } else {
            FRYLog(kFRYLogLevelNotice, "applicationInstalledWithUserInfoDictionary", "Adding app %@", proxyID);
            added.push_back(proxy);
        }
        (*appList_)[proxyID] = proxy->sequenceNumber();
    }
    if (added.empty() && updated.empty() && removed.empty())
        return;
    _onQueue_noteNewApps(added, updated, removed);
    finishNotification(matched);
}

void FRYRunbookWatcher::uninstalledOnQueue(const std::vector<std::string>& bundleIDs) {
    bool matched = _onQueue_infoMatchesCurrentRNDatabaseWithUUID(nullptr);
    if (!appList_)
        appList_.emplace();
    std::vector<std::string> removed;
    for (const std::string& id : bundleIDs) {
        if (environment_.registry->applicationIsInstalled(id))
            continue;
        if (appList_->erase(id)) {
            FRYLog(kFRYLogLevelNotice, "applicationUninstalledWithUserInfoDictionary", "Removing app %@", id);
            removed.push_back(id);
        } else {
            FRYLog(kFRYLogLevelError, "applicationUninstalledWithUserInfoDictionary",
                   "Got removal notice for app %@ but we didn't know about it.", id);
        }
    }
    if (removed.empty())
        return;
    _onQueue_noteNewApps({}, {}, removed);
    finishNotification(matched);
}

void FRYRunbookWatcher::finishNotification(bool matched) {
    if (matched)
        _onQueue_writeAppListToDisk();
    else
        _onQueue_reSyncWithRN();
}

} // namespace appinstall
