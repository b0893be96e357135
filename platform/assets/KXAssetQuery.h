#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/assets/KXAsset.h"

namespace platform::assets {

// A search of one type's downloaded catalog for the assets whose attributes hold every pair
// added. The completion runs on a global queue; results() then holds what it found.
class KXAssetQuery : public std::enable_shared_from_this<KXAssetQuery> {
public:
    using QueryCompletion = std::function<void(int64_t queryResult)>;

    static std::shared_ptr<KXAssetQuery> initWithType(std::string type);
    explicit KXAssetQuery(std::string type);
    virtual ~KXAssetQuery() = default;

    virtual void addKeyValuePair(const std::string& key, const std::string& value);
    // The results then carry their state (present on the device or not).
    virtual void augmentResultsWithState(bool augment);
    virtual void queryMetaData(QueryCompletion completion);
    virtual std::vector<std::shared_ptr<KXAsset>> results() const;

private:
    int64_t run();

    const std::string type_;
    mutable std::mutex mutex_;
    Dictionary pairs_;
    bool augment_ = false;
    std::vector<std::shared_ptr<KXAsset>> results_;
};

} // namespace platform::assets
