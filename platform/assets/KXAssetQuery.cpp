#include "platform/assets/KXAssetQuery.h"

#include <filesystem>

#include "platform/assets/KXAssetResults.h"
#include "platform/dispatch/Queue.h"

namespace platform::assets {

namespace {

bool matches(const KXAssetEntry& entry, const Dictionary& pairs) {
    for (const auto& [key, value] : pairs) {
        auto it = entry.attributes.find(key);
        if (it == entry.attributes.end() || !(it->second == value))
            return false;
    }
    return true;
}

} // namespace

std::shared_ptr<KXAssetQuery> KXAssetQuery::initWithType(std::string type) {
    return std::make_shared<KXAssetQuery>(std::move(type));
}

KXAssetQuery::KXAssetQuery(std::string type) : type_(std::move(type)) {}

void KXAssetQuery::addKeyValuePair(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    pairs_.insert_or_assign(key, Value(value));
}

void KXAssetQuery::augmentResultsWithState(bool augment) {
    std::lock_guard lock(mutex_);
    augment_ = augment;
}

void KXAssetQuery::queryMetaData(QueryCompletion completion) {
    auto self = shared_from_this();
    dispatch::globalQueue(dispatch::QoS::Utility)->async(
        [self, completion = std::move(completion)] { completion(self->run()); });
}

std::vector<std::shared_ptr<KXAsset>> KXAssetQuery::results() const {
    std::lock_guard lock(mutex_);
    return results_;
}

int64_t KXAssetQuery::run() {
    std::unique_lock lock(mutex_);
    results_.clear();
    if (!KXAssetCatalog::isValidName(type_))
        return KXQueryBadType;
    auto pairs = pairs_;
    bool augment = augment_;
    lock.unlock();
    auto entries = KXAssetCatalog::readCatalog(KXAssetCatalog::localCatalogPath(type_));
    if (!entries)
        return KXQueryNoCatalog;
    std::vector<std::shared_ptr<KXAsset>> found;
    for (auto& entry : *entries) {
        if (!matches(entry, pairs))
            continue;
        std::optional<int64_t> state;
        if (augment) {
            bool present = std::filesystem::exists(
                KXAssetCatalog::assetRecordPath(type_, entry.assetId));
            state = present ? KXAssetStateInstalled : KXAssetStateNotPresent;
        }
        found.push_back(std::make_shared<KXAsset>(type_, std::move(entry), state));
    }
    lock.lock();
    results_ = std::move(found);
    return KXQuerySuccess;
}

} // namespace platform::assets
