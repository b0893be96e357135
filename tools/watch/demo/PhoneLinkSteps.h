#pragma once

namespace watch::demo {

class DemoRun;

// The simulated phone pairs over hopd's link socket; hopctl, a watch client of the link,
// answers its message, takes its file and sends it a delta session.
bool phoneLinkStep(DemoRun& run);

} // namespace watch::demo
