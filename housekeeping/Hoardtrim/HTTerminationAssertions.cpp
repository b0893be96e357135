/*
 * Takes one assertion per app, runs the work, then releases them all. It is all or nothing: the
 * work starts only after the last identifier has been granted, and it finishes before the first
 * release.
 */
#include "housekeeping/Hoardtrim/HTTerminationAssertions.h"

#include "housekeeping/Hoardtrim/HTKeys.h"
#include "housekeeping/Hoardtrim/HTPurgeLog.h"
#include "platform/termination/ApplicationTerminationAssertion.h"

#include <algorithm>
#include <utility>

namespace hoardtrim {

namespace {

constexpr int kCacheDeletionLevel = 1;

using Held = std::vector<std::pair<std::string, LYSApplicationTerminationAssertionRef>>;

void release(Held& held) {
    for (auto& [id, assertion] : held) {
        purgeLog().notice("releasing Termination Assertion for %@", id);
        LYSApplicationTerminationAssertionInvalidate(assertion);
    }
    held.clear();
}

} // namespace

void runWithTerminationAssertions(const std::vector<std::string>& bundleIds,
                                  const std::function<void()>& work,
                                  const TerminationFailure& failure) {
    // Looked for before anything is acquired, so there is nothing to release on this path. The
    // code 1 comes from here, not from the assertion library.
    if (std::find(bundleIds.begin(), bundleIds.end(), kCacheInfoDoNotDelete) != bundleIds.end()) {
        purgeLog().notice("found \"Do Not Delete\" in bundle id array, skipping...");
        failure(1, kCacheInfoDoNotDelete);
        return;
    }
    Held held;
    for (const auto& id : bundleIds) {
        uint8_t code = 0;
        auto assertion = LYSApplicationTerminationAssertionCreateWithError(
            nullptr, id.c_str(), kCacheDeletionLevel, &code);
        if (!assertion) {
            // For a, b and c with b refused, failure runs with b's code, a is released and c is
            // not asked for.
            failure(code, id);
            release(held);
            return;
        }
        purgeLog().notice("Got termination assertion for %@", id);
        held.emplace_back(id, assertion);
    }
    // Runs synchronously; work that carried on after returning would lose the protection of the
    // assertions.
    work();
    release(held);
}

void logTerminationAssertionFailure(uint8_t code, const std::string& bundleId) {
    purgeLog().error("Failed to acquire termination assertion for '%@': %@", bundleId,
                     std::string(LYSApplicationTerminationAssertionErrorString(code)));
}

} // namespace hoardtrim
