#pragma once

#include "housekeeping/Chorewheel/ResultDictionary.h"

namespace chorewheel {

// One collection: the volume figures, then the histograms gathered on a worker thread that
// is waited for.
ResultDictionary collect();

// Every entry to the aggregate statistics, as a scalar.
void sendEntries(const ResultDictionary& dictionary);

} // namespace chorewheel
