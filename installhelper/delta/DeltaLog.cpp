/*
 * Holds the one shared log handle, null until a caller assigns it through the reference.
 */
#include "installhelper/delta/DeltaLog.h"

namespace bundlewright {

QLLogHandle*& deltaLogHandle() {
    static QLLogHandle* handle = nullptr;
    return handle;
}

} // namespace bundlewright
