#pragma once

namespace watch::demo {

class DemoRun;

// songvaultctl's first request has svcmgr start songvaultd; its diagnostic, then one
// transaction on the device's library.
bool songvaultStep(DemoRun& run);

} // namespace watch::demo
