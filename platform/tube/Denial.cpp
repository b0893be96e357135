/*
 * Answers a refused call through its reply callback, with values built around the error or as a
 * failure.
 */
#include "platform/tube/Denial.h"

#include "platform/tube/ErrorCoding.h"
#include "platform/tube/TubeError.h"

namespace platform::tube {

void Denial::answer(const Error& error) const {
    std::optional<Array> values = withError_ ? withError_(error) : std::nullopt;
    // Reached without a builder, or when it returns none.
    if (!values)
        return fail(error);
    reply_(std::move(*values));
}

Error Denial::notEntitledError(const std::string& selector) {
    return tubeError(TubeErrorCode::NotEntitled, selector + ": the caller is not entitled");
}

} // namespace platform::tube
