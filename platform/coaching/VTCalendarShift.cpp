#include "platform/coaching/VTCalendarShift.h"

platform::Date VTDateByShiftingFromUTCToLocal(platform::Date utcDate,
                                              const platform::JXTimeZone& zone) {
    // The offset in force at the shifted moment: first guess at the UTC moment, then settle once
    // (around a change of offset the second guess is the one that holds).
    const double t = utcDate.secondsSinceReference();
    const double guess = t - zone.secondsFromGMTForDate(utcDate);
    return platform::Date(t - zone.secondsFromGMTForDate(platform::Date(guess)));
}
