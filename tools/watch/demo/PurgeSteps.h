#pragma once

namespace watch::demo {

class DemoRun;

// The installed apps' caches filled, then the purge service (purgectl) asks Hoardtrim how much
// it could free and has it free part of that.
bool hoardtrimStep(DemoRun& run);

} // namespace watch::demo
