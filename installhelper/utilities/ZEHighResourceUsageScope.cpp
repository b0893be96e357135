#include "installhelper/utilities/ZEHighResourceUsageScope.h"

#include "installhelper/utilities/ZEProcessHelpers.h"

namespace installhelper {

ZEHighResourceUsageScope::ZEHighResourceUsageScope() {
    ZEAssertHighResourceUsage();
}

ZEHighResourceUsageScope::~ZEHighResourceUsageScope() {
    ZEClearResourceAssertion();
}

} // namespace installhelper
