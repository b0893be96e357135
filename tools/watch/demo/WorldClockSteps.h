#pragma once

namespace watch::demo {

class DemoRun;

// The world clock: four cities picked from outside, then the app as its own process shows
// its list and readies it for a snapshot, each shot as a PNG.
bool meridiansStep(DemoRun& run);

} // namespace watch::demo
