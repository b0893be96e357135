#pragma once

namespace watch::demo {

class DemoRun;

// The file-system statistics collector's daily activity, fired at once: svcmgr starts
// Chorewheel as root, it measures the data volume and sends its figures, then exits.
bool chorewheelStep(DemoRun& run);

} // namespace watch::demo
