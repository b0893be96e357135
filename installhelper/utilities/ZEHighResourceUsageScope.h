#pragma once

namespace installhelper {

// One high-resource-usage assertion (ZEAssertHighResourceUsage) for the life of the object:
// cleared when the scope ends, also when it ends by an exception.
class ZEHighResourceUsageScope {
public:
    ZEHighResourceUsageScope();
    ~ZEHighResourceUsageScope();
    ZEHighResourceUsageScope(const ZEHighResourceUsageScope&) = delete;
    ZEHighResourceUsageScope& operator=(const ZEHighResourceUsageScope&) = delete;
};

} // namespace installhelper
