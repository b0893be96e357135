#pragma once

// Managed-asset records as the store keeps them, with dates given in days before now.
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <chrono>
#include <optional>
#include <string>

namespace hoardtrimtest {

struct AssetFixture {
    std::string owner = "com.test.owner";
    std::string path = "asset";
    int64_t size = 100;
    int64_t priority = 0;
    std::optional<double> expiredDaysAgo = std::nullopt; // negative: in the future
    std::optional<double> consumedDaysAgo = std::nullopt;
    std::optional<double> startedDaysAgo = std::nullopt;
    std::optional<double> completedDaysAgo = std::nullopt;
    int64_t platformScore = 0; // the same at every urgency
};

inline platform::Date daysAgo(double days) {
    auto now = platform::Date::fromSystemClock(std::chrono::system_clock::now());
    return platform::Date(now.secondsSinceReference() - days * 86400);
}

inline platform::Dictionary assetRecord(const AssetFixture& a) {
    platform::Dictionary r{
        {"Identifier", a.owner},
        {"RelativePath", a.path},
        {"Size", a.size},
        {"Priority", a.priority},
        {"PurgeabilityScores",
         platform::Array{a.platformScore, a.platformScore, a.platformScore, a.platformScore}}};
    auto put = [&r](const char* key, const std::optional<double>& days) {
        if (days)
            r[key] = daysAgo(*days);
    };
    put("ExpirationDate", a.expiredDaysAgo);
    put("ConsumedDate", a.consumedDaysAgo);
    put("DownloadStartDate", a.startedDaysAgo);
    put("DownloadCompletionDate", a.completedDaysAgo);
    return r;
}

} // namespace hoardtrimtest
