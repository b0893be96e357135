/*
 * Asks ICU for the locale's measurement system; a failed lookup counts as metric, and so does the
 * UK system.
 */
#include "platform/health/VGUILocale.h"

#include "platform/foundation/JXLocale.h"

#include <unicode/ulocdata.h>

bool VGUICurrentLocaleUsesMetricSystem() {
    UErrorCode status = U_ZERO_ERROR;
    UMeasurementSystem system = ulocdata_getMeasurementSystem(
        platform::JXLocale::currentLocaleIdentifier().c_str(), &status);
    return U_FAILURE(status) || system != UMS_US;
}
