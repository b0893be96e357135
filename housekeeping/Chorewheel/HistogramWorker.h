#pragma once

#include "housekeeping/Chorewheel/ResultDictionary.h"

namespace chorewheel {

// The worker thread's body: while the lock state allows, asks the file system for each
// histogram selector in turn and adds the keys of those that answer.
void gatherHistograms(ResultDictionary& dictionary);

} // namespace chorewheel
