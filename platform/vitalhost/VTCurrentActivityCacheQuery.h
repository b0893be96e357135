#pragma once

#include "platform/vitalhost/VTQueryClass.h"

// The query for today's activity cache; only this exact class gets the activity plug-in's
// query server.
class VTCurrentActivityCacheQuery {
public:
    static const VTQueryClass& queryClass();
};
