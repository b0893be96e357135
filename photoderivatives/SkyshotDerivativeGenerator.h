#pragma once

#include "photoderivatives/SkyshotAllowedRoots.h"
#include "platform/foundation/Value.h"
#include "platform/tube/Service.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace stillforge {

// The exported object of one connection: its own map of single-pass exports in progress,
// and the protocol's rows, every one asking the client entitlement.
class SkyshotDerivativeGenerator : public std::enable_shared_from_this<SkyshotDerivativeGenerator> {
public:
    explicit SkyshotDerivativeGenerator(std::shared_ptr<const SkyshotAllowedRoots> roots);

    platform::tube::Service makeService();
    size_t singlePassExportItemsInProgressCount() const;

private:
    std::shared_ptr<const SkyshotAllowedRoots> roots_;
    mutable std::mutex lock_;
    std::map<std::string, platform::Value> singlePassExportItemsInProgress_;
};

} // namespace stillforge
