#include "platform/vitalhost/VTCurrentActivityCacheObserverQuery.h"

#include "platform/vitalhost/VTCurrentActivityCacheQuery.h"

const VTQueryClass& VTCurrentActivityCacheObserverQuery::queryClass() {
    static const VTQueryClass* cls = new VTQueryClass("VTCurrentActivityCacheObserverQuery",
                                                      &VTCurrentActivityCacheQuery::queryClass());
    return *cls;
}
