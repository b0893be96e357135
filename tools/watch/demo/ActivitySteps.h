#pragma once

namespace watch::demo {

class DemoRun;

// The activity app: a walker's day written from outside, then the app as its own process
// shows today's rings and, opened by URL, the steps tile, each shot as a PNG.
bool ringdialStep(DemoRun& run);

// The activity app for a new wearer: the introduction, the personal metrics, the activity level
// and the move goal, then the rings, each shot as a PNG.
bool ringdialSetUpStep(DemoRun& run);

} // namespace watch::demo
