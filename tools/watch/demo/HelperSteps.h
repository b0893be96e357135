#pragma once

namespace watch::demo {

class DemoRun;

// The install helper Bundlewright, asked by tubectl signed as the install daemon: staging an
// item and migrating the daemon's old data; then, as the mobile user, a watch-app snapshot and
// a safe harbor.
bool helperStep(DemoRun& run);
bool mobileHelperStep(DemoRun& run);

} // namespace watch::demo
