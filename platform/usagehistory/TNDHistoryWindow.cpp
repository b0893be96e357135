#include "platform/usagehistory/TNDHistoryWindow.h"

#include "platform/simkernel/KernelFacilities.h"

#include <cerrno>
#include <cmath>

namespace platform::usagehistory {

std::shared_ptr<TNDHistoryWindow> TNDHistoryWindow::windowWithStart(Date start, double duration,
                                                                    double recurrenceDelta,
                                                                    double recurrenceWidth,
                                                                    Error* error) {
    if (int errnum = simkernel::takeFault(kWindowFault)) {
        setError(error, Error(kTNErrorDomain, errnum));
        return nullptr;
    }
    // NaN fails every comparison, so it is refused too.
    if (!(duration >= 0) || !(recurrenceDelta > 0) || !(recurrenceWidth > 0) ||
        !std::isfinite(start.secondsSinceReference())) {
        setError(error, Error(kTNErrorDomain, EINVAL));
        return nullptr;
    }
    return std::shared_ptr<TNDHistoryWindow>(
        new TNDHistoryWindow(start, duration, recurrenceDelta, recurrenceWidth));
}

bool TNDHistoryWindow::contains(Date date) const {
    double offset = date.secondsSinceReference() - start_.secondsSinceReference();
    if (offset < 0 || offset > duration_)
        return false;
    return std::fmod(offset, delta_) <= width_;
}

} // namespace platform::usagehistory
