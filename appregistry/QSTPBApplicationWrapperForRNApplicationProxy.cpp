#include "appregistry/QSTPBApplicationWrapperForRNApplicationProxy.h"

#include "appregistry/QSTLog.h"
#include "appregistry/QSTSyncedKeys.h"
#include "platform/bundle/BQBundle.h"
#include "platform/foundation/PropertyList.h"

#include <optional>
#include <vector>

namespace appregistry {

using platform::Dictionary;
using platform::Value;
using platform::workspace::RNApplicationProxy;

static BQBundleRef openBundle(const RNApplicationProxy& proxy) {
    const std::optional<std::string> path = proxy.bundleURL();
    if (!path)
        return nullptr;
    return _BQBundleCreateUnique(platform::fs::FileURL::fileURLWithPath(*path, true));
}

static Dictionary syncedInfoPlist(const BQBundleRef& bundle) {
    Dictionary subset;
    for (const std::string& key : QSTSyncedInfoPlistKeys())
        if (const Value* value = BQBundleGetValueForInfoDictionaryKey(bundle, key))
            subset[key] = *value;
    return subset;
}

static bool QSTValidateInfoPlist(const Dictionary& infoPlist) {
    if (platform::get<Value>(infoPlist, kBQBundleIdentifierKey))
        return true;
    qst_workspace_log().error("Could not validate Info.plist %@", Value(infoPlist));
    return false;
}

static std::vector<std::shared_ptr<QSTPBLocalizationInfo>> localizations(const BQBundleRef& bundle) {
    const std::unordered_set<std::string> keySet = QSTSyncedLocalizedInfoPlistKeys();
    const std::vector<std::string> keys(keySet.begin(), keySet.end());
    std::vector<std::shared_ptr<QSTPBLocalizationInfo>> records;
    for (const std::string& name : BQBundleCopyBundleLocalizations(bundle)) {
        const Dictionary values = _BQBundleCreateFilteredLocalizedInfoPlist(bundle, keys, name, 0);
        if (values.empty())
            continue;
        auto record = std::make_shared<QSTPBLocalizationInfo>();
        record->setLocalization(name);
        for (const auto& [key, value] : values) {
            record->addKey(key);
            record->addLocalizedValue(value.asString());
        }
        records.push_back(std::move(record));
    }
    return records;
}

static void addStoreMetadata(QSTPBApplicationWrapper& wrapper, const RNApplicationProxy& proxy) {
    if (auto vendor = proxy.vendorName()) {
        wrapper.addCantrelPlistKeys(QSTVendorNameKey);
        wrapper.addCantrelPlistValues(*vendor);
    }
    if (auto item = proxy.itemName()) {
        wrapper.addCantrelPlistKeys(QSTItemNameKey);
        wrapper.addCantrelPlistValues(*item);
    }
}

static std::shared_ptr<QSTPBApplicationStateWrapper> stateOf(const RNApplicationProxy& proxy) {
    const platform::workspace::RNApplicationState state = proxy.appState();
    auto wrapper = std::make_shared<QSTPBApplicationStateWrapper>();
    wrapper->setIsRestricted(state.isRestricted);
    wrapper->setIsRemovedSystemApp(state.isRemovedSystemApp);
    return wrapper;
}

std::shared_ptr<QSTPBApplicationWrapper>
QSTPBApplicationWrapperForRNApplicationProxy(const RNApplicationProxy& proxy) {
    const BQBundleRef bundle = openBundle(proxy);
    if (!bundle)
        return nullptr;
    auto wrapper = std::make_shared<QSTPBApplicationWrapper>();
    if (auto identifier = proxy.bundleIdentifier())
        wrapper->setSyncId(*identifier);

    const Dictionary infoPlist = syncedInfoPlist(bundle);
    auto plist = platform::writeBinaryPropertyList(Value(infoPlist));
    if (!plist) {
        qst_workspace_log().error("Error creating plist with application proxy dictionary: %@ %@",
                                  plist.error(), Value(infoPlist));
        return nullptr;
    }
    if (!QSTValidateInfoPlist(infoPlist))
        return nullptr;
    wrapper->setSparsePlistData(std::move(*plist));

    for (auto& record : localizations(bundle))
        wrapper->addInfoPlistLocalizations(std::move(record));
    addStoreMetadata(*wrapper, proxy);
    wrapper->setSequenceNumber(uint32_t(proxy.sequenceNumber()));
    if (auto type = proxy.bundleType())
        wrapper->setRunbookBundleType(*type);
    wrapper->setAppState(stateOf(proxy));
    for (std::string& tag : proxy.appTags())
        wrapper->addAppTags(std::move(tag));
    return wrapper;
}

} // namespace appregistry
