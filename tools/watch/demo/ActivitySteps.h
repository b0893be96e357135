#pragma once

namespace watch::demo {

class DemoRun;

// The activity app: a walker's day written from outside, then the app as its own process
// shows today's rings and, opened by URL, the steps tile, each shot as a PNG.
bool ringdialStep(DemoRun& run);

} // namespace watch::demo
