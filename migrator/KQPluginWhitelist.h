#pragma once

#include "platform/foundation/Value.h"

namespace carryover {

// The two ordered tables of plug-in specifiers: they, not the plug-in directory, decide which
// plug-ins run and in which order. Built once, kept for the life of the process.
class KQPluginWhitelist {
public:
    static const platform::Array& orderedUserAgnosticPluginSpecifiers();
    static const platform::Array& orderedUserSpecificPluginSpecifiers();
};

} // namespace carryover
