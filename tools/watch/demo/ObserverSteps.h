#pragma once

#include <string>
#include <vector>

namespace watch::demo {

class DemoRun;

// The registry observer (the plug-in host with the Rostersentry bundle): the phone's first,
// full session, and its delta session once an app is installed.
bool observerStep(DemoRun& run);
bool observerDeltaStep(DemoRun& run);

// The phone's session with the observer, the watch sending; `objects` gets what the watch
// sent, decoded ("application wrapper com.example.watchapp", "workspace metadata 2").
bool observerSession(DemoRun& run, bool reset, std::vector<std::string>* objects);
// What the objects were, in words: "the app's wrapper …, then the registry's metadata …".
std::string observerObjectsText(const std::vector<std::string>& objects);

} // namespace watch::demo
