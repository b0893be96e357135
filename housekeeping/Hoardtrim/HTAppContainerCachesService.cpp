#include "housekeeping/Hoardtrim/HTAppContainerCachesService.h"

#include "housekeeping/Hoardtrim/HTAppContainerStatistics.h"
#include "housekeeping/Hoardtrim/HTCacheInventory.h"
#include "housekeeping/Hoardtrim/HTCachePurge.h"
#include "housekeeping/Hoardtrim/HTKeys.h"
#include "housekeeping/Hoardtrim/HTPurgeLog.h"
#include "housekeeping/Hoardtrim/MachineTime.h"
#include "housekeeping/Hoardtrim/OperationState.h"
#include "housekeeping/Hoardtrim/RequestValues.h"
#include "platform/dispatch/Queue.h"

namespace hoardtrim {

using platform::Dictionary;
using platform::Value;
namespace purge = platform::purge;

HTAppContainerCachesService::HTAppContainerCachesService(std::shared_ptr<HTRegistry> registry,
                                                         std::shared_ptr<OperationState> state,
                                                         bool multiUser)
    : registry_(std::move(registry)),
      purgeQueue_(platform::dispatch::Queue::serial(
          "com.velbin.hoard_purge_app_container_caches_purge_queue")),
      state_(std::move(state)), multiUser_(multiUser) {}

Dictionary HTAppContainerCachesService::amountReply(const Dictionary& info, uint64_t amount) {
    Dictionary reply{{purge::kHoardpurgeAmountKey, amount}};
    if (const std::string* volume = platform::get<std::string>(info, purge::kHoardpurgeVolumeKey))
        reply[purge::kHoardpurgeVolumeKey] = *volume;
    return reply;
}

Dictionary HTAppContainerCachesService::appContainerCachesCallback(const Dictionary& request) {
    purgeLog().debug("%s Callback ENTRY, info: %@", kAppContainerCachesService, Value(request));
    for (const auto& [key, value] : request)
        purgeLog().debug("%@ : %@", key, value);
    Dictionary reply;
    const Dictionary* operations =
        platform::get<Dictionary>(request, purge::kHoardpurgeOperationsKey);
    for (const auto& [name, info] : operations ? *operations : Dictionary{}) {
        const uint64_t began = machineTime();
        if (!info.isDictionary()) {
            purgeLog().error("operation info is not a dictionary: %@", info);
            reply[kServiceRequestOperation] =
                Dictionary{{purge::kHoardpurgeErrorKey, kInfoNotADictionaryError}};
            continue;
        }
        if (name == purge::kHoardpurgePurgeOperation) {
            reply[name] = purge(info.asDictionary());
        } else if (name == purge::kHoardpurgePurgeableOperation) {
            reply[name] = purgeable(info.asDictionary());
        } else if (name == purge::kHoardpurgeCancelOperation) {
            state_->cancel();
        } else if (name == kAnalyticsReportOperation) {
            reply[name] = analytics();
        }
        const Value* entry = reply.find(name) != reply.end() ? &reply[name] : nullptr;
        const Value* amount = entry && entry->isDictionary()
                                  ? valueFor(entry->asDictionary(), purge::kHoardpurgeAmountKey)
                                  : nullptr;
        purgeLog().debug("%@ elapsed time: %f seconds for %@ bytes", name,
                         elapsedSeconds(began, machineTime()), amount ? *amount : Value());
    }
    purgeLog().notice("result: %@", Value(reply));
    return reply;
}

Dictionary HTAppContainerCachesService::purge(const Dictionary& info) {
    const uint64_t amount = uint64_t(integerFor(info, purge::kHoardpurgeAmountKey));
    const int64_t urgency = integerFor(info, purge::kHoardpurgeUrgencyKey);
    purgeLog().debug("[%sUser] Purge Operation, urgency: %d", multiUser_ ? "Multi" : "Single",
                     int(urgency));
    uint64_t deleted = 0;
    if (urgency > 1 || !multiUser_) {
        purgeQueue_->sync([&] {
            if (!state_->begin())
                return;
            purgeLog().notice("Deleting Container Caches");
            uint64_t purgeable = 0;
            purgeAppContainerCaches(*registry_, amount, *state_, &purgeable, &deleted);
            state_->end();
        });
    }
    return amountReply(info, deleted);
}

Dictionary HTAppContainerCachesService::purgeable(const Dictionary& info) {
    Dictionary inventory = HTCacheInventory::cachesForInstalledApps(*registry_);
    return amountReply(info, platform::getOr<uint64_t>(inventory, kCacheInfoDUSizeTotalKey, 0));
}

Dictionary HTAppContainerCachesService::analytics() {
    purgeLog().notice("Received Analytics Report Request!");
    Dictionary report = analyticsReport(*registry_);
    purgeLog().notice("Responding with %@", Value(report));
    return report;
}

} // namespace hoardtrim
