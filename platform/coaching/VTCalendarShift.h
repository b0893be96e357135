#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/JXTimeZone.h"

// The moment whose wall-clock time in `zone` (the Gregorian calendar) equals the wall-clock
// time of `utcDate` in UTC: a definition's "ends 1 March 00:00 UTC" becomes 1 March 00:00
// local.
platform::Date VTDateByShiftingFromUTCToLocal(platform::Date utcDate,
                                              const platform::JXTimeZone& zone);
