#pragma once

namespace watch::demo {

class DemoRun;

// The watch from its restore to its running daemons: each step runs the watch tool's own
// command and says what it did.
bool restoreStep(DemoRun& run);
bool bootStep(DemoRun& run);
bool layoutStep(DemoRun& run);
bool answersStep(DemoRun& run);
bool upStep(DemoRun& run);
bool bootTasksStep(DemoRun& run);
bool keybagsStep(DemoRun& run);
bool sessionsStep(DemoRun& run);

} // namespace watch::demo
