#pragma once

namespace watch::demo {

class DemoRun;

// The first app's own request for its data container, then the kernel's upcall for the paths
// of the app's new process.
bool containerStep(DemoRun& run);

} // namespace watch::demo
