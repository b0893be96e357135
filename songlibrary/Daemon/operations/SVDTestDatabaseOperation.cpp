/*
 * Opens a transaction, blocks the calling thread for the number of seconds given in the
 * attributes, ends the transaction without asking for a commit and reports success. The push and
 * the pop must stay paired around the wait.
 */
#include "songlibrary/Daemon/operations/SVDTestDatabaseOperation.h"

#include "platform/dispatch/Clock.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SVDatabaseOperationKeys.h"
#include "platform/medialib/SVLog.h"

#include <chrono>
#include <cstdio>

namespace songvaultd {

namespace medialib = platform::medialib;

void SVDTestDatabaseOperation::run(medialib::SV3DatabaseConnection& connection) {
    const auto& log = medialib::SVLogForCategory(medialib::SVLogCategoryWriter);
    connection.pushTransactionUsingBehaviorType(3);
    log.debug("[TestDatabaseOperation] Starting test operation...");
    log.debug("[TestDatabaseOperation] Attributes: %{public}@",
              platform::Value(*attributes()).description());
    // A missing or non-numeric wait time counts as 0, so the operation finishes at once.
    auto it = attributes()->find(medialib::SVDatabaseOperationAttributeTestWaitTimeInterval);
    const double seconds =
        it != attributes()->end() && it->second.isNumber() ? it->second.asDouble() : 0;
    char shown[32];
    // Rounded for the log only: 0.04 is shown as "0.0" but still sleeps 40 ms. Negative values are
    // shown too, but do not sleep.
    std::snprintf(shown, sizeof shown, "%.1f", seconds);
    log.notice("[TestDatabaseOperation] Waiting %@ seconds...", std::string(shown));
    if (seconds > 0)
        platform::Clock::sleepFor(std::chrono::duration_cast<platform::Clock::Duration>(
            std::chrono::duration<double>(seconds)));
    log.debug("[TestDatabaseOperation] Finished test operation");
    connection.popTransactionAndCommit(false);
    finishWith(true, std::nullopt);
}

} // namespace songvaultd
