#pragma once

#include "platform/vitalhost/VTQueryClass.h"

// A subclass of the activity cache query that keeps observing: a kind of it, not it.
class VTCurrentActivityCacheObserverQuery {
public:
    static const VTQueryClass& queryClass();
};
