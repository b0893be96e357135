/*
 * Answers a request that maps operation names to info dictionaries, handling them one after
 * another and collecting the results under the same names. Operations that need the assets acquire
 * an instance from the accessor, use it and release it before returning. Since the accessor hands
 * out one at a time, a path that kept its instance would make later requests find it busy.
 */
#include "housekeeping/Hoardtrim/HTManagedAssetsService.h"

#include "housekeeping/Hoardtrim/HTKeys.h"
#include "housekeeping/Hoardtrim/HTPurgeLog.h"
#include "housekeeping/Hoardtrim/HoardpurgeManagedAssets.h"
#include "housekeeping/Hoardtrim/RequestValues.h"

namespace hoardtrim {

using platform::Dictionary;
using platform::Value;
namespace purge = platform::purge;

namespace {

constexpr const char* kBusyError = "HoardpurgeManagedAssets are unavailable (busy?)";

Dictionary errorEntry(const std::string& text) {
    return Dictionary{{purge::kHoardpurgeErrorKey, text}};
}

Dictionary amountEntry(uint64_t amount, const std::string& volume) {
    return Dictionary{{purge::kHoardpurgeAmountKey, int64_t(amount)},
                      {purge::kHoardpurgeVolumeKey, volume}};
}

} // namespace

Dictionary HTManagedAssetsService::managedAssetsCallback(const Dictionary& request) {
    purgeLog().debug("%s Callback ENTRY, info: %@", kManagedAssetsService, Value(request));
    Dictionary reply;
    const Dictionary* operations =
        platform::get<Dictionary>(request, purge::kHoardpurgeOperationsKey);
    for (const auto& [name, value] : operations ? *operations : Dictionary{}) {
        if (!value.isDictionary()) {
            purgeLog().error("operation info is not a dictionary: %@", value);
            // Filed under the general service name rather than the operation's own, so several
            // malformed operations in one request share a single error entry.
            reply[kServiceRequestOperation] = errorEntry(kInfoNotADictionaryError);
            continue;
        }
        const Dictionary& info = value.asDictionary();
        const int64_t urgency = integerFor(info, purge::kHoardpurgeUrgencyKey);
        if (name == purge::kHoardpurgePurgeOperation) {
            reply[name] = purge(info, urgency);
        } else if (name == purge::kHoardpurgePurgeableOperation) {
            reply[name] = purgeable(info, urgency);
        } else if (name == purge::kHoardpurgeCancelOperation) {
            // Adds nothing to the reply; the purge being cancelled reports its own result to its
            // own caller.
            accessor_.cancel();
        } else if (name == kPeriodicOperation) {
            // Success is silent here: an entry appears in the reply just when the assets could not
            // be acquired.
            if (auto entry = periodic(info, urgency))
                reply[name] = *entry;
        } else if (name == kAnalyticsReportOperation) {
            reply[name] = analytics(info);
        }
    }
    return reply;
}

Dictionary HTManagedAssetsService::purge(const Dictionary& info, int64_t urgency) {
    // Checked before acquiring, so a senseless amount does not occupy the instance. A missing
    // amount is reported as 0, the same as a real 0.
    const Value* amount = evaluateNumber(valueFor(info, purge::kHoardpurgeAmountKey));
    if (!amount || amount->asInt() <= 0)
        return errorEntry("Amount doesn't make sense: " +
                          std::to_string(amount ? amount->asInt() : 0));
    auto assets = accessor_.acquire(info, urgency);
    if (!assets)
        return errorEntry(kBusyError);
    const uint64_t removed = assets->purgeAssets(uint64_t(amount->asInt()));
    // Release clears the accessor's pointer only; the local one keeps the object alive, so its
    // volume can still be read for the reply.
    accessor_.release(assets);
    return amountEntry(removed, assets->volume());
}

Dictionary HTManagedAssetsService::purgeable(const Dictionary& info, int64_t urgency) {
    auto assets = accessor_.acquire(info, urgency);
    if (!assets)
        return errorEntry(kBusyError);
    // Filled in by the call below, whose list of assets serves just the debug log.
    uint64_t total = 0;
    auto eligible = assets->sizeEligibleAsset(&total);
    accessor_.release(assets);
    purgeLog().debug("purgeableAssets:");
    for (const auto& asset : eligible)
        purgeLog().debug("%@", asset.description());
    return amountEntry(total, assets->volume());
}

std::optional<Dictionary> HTManagedAssetsService::periodic(const Dictionary& info,
                                                           int64_t urgency) {
    auto assets = accessor_.acquire(info, urgency);
    if (!assets)
        return errorEntry(kBusyError);
    assets->periodic();
    accessor_.release(assets);
    return std::nullopt;
}

Dictionary HTManagedAssetsService::analytics(const Dictionary& info) {
    Dictionary statistics;
    // Goes through the urgencies 1 to 4 whatever urgency the request carries. Each instance is
    // released before the next pass, as acquire would otherwise return none. An urgency that
    // cannot be acquired is skipped without an error, so the statistics may be partial, and a key
    // that occurs at two urgencies keeps the value of the higher one.
    for (int64_t urgency = 1; urgency <= 4; ++urgency) {
        auto assets = accessor_.acquire(info, urgency);
        if (!assets)
            continue;
        for (const auto& [key, value] : assets->analytics())
            statistics[key] = value;
        accessor_.release(assets);
    }
    return statistics;
}

} // namespace hoardtrim
