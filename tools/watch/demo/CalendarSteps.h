#pragma once

namespace watch::demo {

class DemoRun;

// The phone's calendar sessions reach the watch's calendar database through agendamirrord,
// which the phone's first message has started.
bool calendarStep(DemoRun& run);

} // namespace watch::demo
