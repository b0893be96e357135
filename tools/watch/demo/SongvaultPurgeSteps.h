#pragma once

namespace watch::demo {

class DemoRun;

// A library browsed over Hearthcast leaves its cache; the purge service (purgectl) asks
// songvaultd how much the device's library and those caches could free.
bool songvaultPurgeStep(DemoRun& run);

} // namespace watch::demo
