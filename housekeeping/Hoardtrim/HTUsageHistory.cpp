/*
 * Reads which bundles were used lately and reduces that to one date per bundle identifier. The
 * query is a chain of window, session, attribute and history, in which each step needs the one
 * before; the first failure is logged and ends it with no value. The map builder turns that into
 * an empty map, so its callers cannot tell a failed query from a time without use.
 */
#include "housekeeping/Hoardtrim/HTUsageHistory.h"

#include "housekeeping/Hoardtrim/HTPurgeLog.h"
#include "platform/usagehistory/TNDHistoryWindow.h"

#include <chrono>

namespace hoardtrim {

namespace uh = platform::usagehistory;

namespace {

constexpr double kRecurrenceSeconds = 900;
constexpr int64_t kClientIdentifier = 44;
// Upper bound on the occurrences one query asks for, so a busy period may not be covered in full.
constexpr size_t kMaxOccurrences = 2500;
// 28 days, or 2,419,200 seconds.
constexpr double kLookBackSeconds = 28 * 24 * 3600;

} // namespace

std::optional<std::vector<uh::TNOccurrence>> bundleUsageHistory(platform::Date start,
                                                                platform::Date end) {
    platform::Error error;
    // The window takes a start and a length, so the end is turned into a difference in seconds.
    auto window = uh::TNDHistoryWindow::windowWithStart(
        start, end.secondsSinceReference() - start.secondsSinceReference(), kRecurrenceSeconds,
        kRecurrenceSeconds, &error);
    if (!window) {
        purgeLog().error("Failed to get history window %@", error);
        return std::nullopt;
    }
    auto session = uh::TNSession::sessionWithClientIdentifier(kClientIdentifier, &error);
    if (!session) {
        purgeLog().error("Failed to get session");
        return std::nullopt;
    }
    auto attribute =
        session->attributeWithName(uh::kTNBundleIdAttribute, uh::kTNAttributeTypeString, &error);
    if (!attribute) {
        purgeLog().error("Failed to get attribute with error: %@", error);
        return std::nullopt;
    }
    auto history =
        session->historyForAttribute(*attribute, nullptr, *window, true, kMaxOccurrences, &error);
    // No early return is needed: the empty optional is passed on as it is.
    if (!history)
        purgeLog().error("Failed to get result with error: %@", error);
    return history;
}

std::map<std::string, platform::Date> lastUsedDatesByBundleId() {
    std::map<std::string, platform::Date> dates;
    const platform::Date now = platform::Date::fromSystemClock(std::chrono::system_clock::now());
    const platform::Date start(now.secondsSinceReference() - kLookBackSeconds);
    auto history = bundleUsageHistory(start, now);
    if (!history)
        return dates;
    for (const auto& occurrence : *history) {
        // A bundle that occurs more than once overwrites its earlier date, so the one listed last
        // stays. Values that are not strings are logged and skipped, without giving up the rest.
        if (occurrence.value.isString())
            dates[occurrence.value.asString()] = occurrence.date;
        else
            purgeLog().error("unexpected object: %@ in occurence: %@", occurrence.value,
                             occurrence.date);
    }
    return dates;
}

} // namespace hoardtrim
