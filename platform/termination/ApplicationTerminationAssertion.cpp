/*
 * Turns the asynchronous C++ assertion into a blocking C call. Creation checks the identifier,
 * maps the level to a reason, then waits on a promise that the acquisition handler fulfils. The
 * caller owns the returned handle, which holds a shared pointer to the assertion, and must give it
 * back through the invalidate call exactly once.
 */
#include "platform/termination/ApplicationTerminationAssertion.h"

#include "platform/termination/TerminationAssertion.h"

#include <future>
#include <memory>

struct LYSApplicationTerminationAssertion {
    std::shared_ptr<platform::termination::TerminationAssertion> assertion;
};

namespace {

using platform::termination::TerminationReason;

// Level 0 is installation and 1 cache deletion; everything else, such as 2 or -1, falls through to
// critical.
TerminationReason reasonForLevel(int level) {
    if (level == 0)
        return TerminationReason::Installation;
    return level == 1 ? TerminationReason::CacheDeletion : TerminationReason::Critical;
}

void setError(uint8_t* error, uint8_t code) {
    if (error)
        *error = code;
}

} // namespace

LYSApplicationTerminationAssertionRef
LYSApplicationTerminationAssertionCreateWithError(const void*, const char* bundleId, int level,
                                                  uint8_t* error) {
    if (!bundleId || !*bundleId) {
        setError(error, kLYSTerminationAssertionErrorBadArgument);
        return nullptr;
    }
    // The promise is shared with the handler because that runs on another thread and may still be
    // inside set_value when this function returns.
    auto granted = std::make_shared<std::promise<bool>>();
    auto assertion = platform::termination::TerminationAssertion::create(
        bundleId, reasonForLevel(level),
        [granted](const platform::Error* refusal) { granted->set_value(refusal == nullptr); });
    // Checked before waiting: without an object the handler never runs, and the wait below would
    // not end.
    if (!assertion) {
        setError(error, kLYSTerminationAssertionErrorUnavailable);
        return nullptr;
    }
    // On refusal the assertion is just dropped, and no handle is allocated.
    if (!granted->get_future().get()) {
        setError(error, kLYSTerminationAssertionErrorDenied);
        return nullptr;
    }
    setError(error, kLYSTerminationAssertionErrorNone);
    return new LYSApplicationTerminationAssertion{std::move(assertion)};
}

const char* LYSApplicationTerminationAssertionErrorString(uint8_t error) {
    switch (error) {
    case kLYSTerminationAssertionErrorNone:
        return "no error";
    case kLYSTerminationAssertionErrorUnavailable:
        return "termination assertion service unavailable";
    case kLYSTerminationAssertionErrorDenied:
        return "termination assertion denied";
    case kLYSTerminationAssertionErrorBadArgument:
        return "invalid bundle identifier";
    }
    return "unknown error";
}

void LYSApplicationTerminationAssertionInvalidate(LYSApplicationTerminationAssertionRef assertion) {
    if (!assertion)
        return;
    // Invalidating comes first because deleting the handle alone would not record the release.
    assertion->assertion->invalidate();
    delete assertion;
}
