#include "platform/vitalhost/VTCurrentActivityCacheQuery.h"

const VTQueryClass& VTCurrentActivityCacheQuery::queryClass() {
    static const VTQueryClass* cls = new VTQueryClass("VTCurrentActivityCacheQuery", nullptr);
    return *cls;
}
