#pragma once

namespace watch::demo {

class DemoRun;

// Two database operations on the device's library, with its rows before and after: a
// property update (type 2) and a playlist removal (type 7).
bool songvaultOperationStep(DemoRun& run);

} // namespace watch::demo
