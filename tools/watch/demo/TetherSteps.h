#pragma once

#include <cstdint>
#include <string>

namespace watch::demo {

class DemoRun;
struct ToolResult;

// The connectivity daemon tetherd: an example extension's session and the phone's request,
// with tetherd's state dump; content kept for the app while it does not run; and the
// first-unlock exchange with the paired-sync announcement.
bool tetherSessionStep(DemoRun& run);
bool tetherContentStep(DemoRun& run);
bool firstUnlockStep(DemoRun& run);

// The phone tells tetherd it was unlocked since its boot (type 10) and takes the watch's
// messages until tetherd acknowledges it (type 12).
ToolResult sendFirstUnlockState(DemoRun& run);
// The phone's request (type 1, with the text) to the companion's sub-service; `reply` gets the
// text of the app's answer (type 2).
bool requestOfPhone(DemoRun& run, const std::string& text, std::string* reply);
// The connectivity messages the watch sent in a phone tool's output ("11 FirstUnlockRequest"),
// with their flags; only those of `onlyType` unless it is 0.
std::string watchMessagesText(const ToolResult& result, int64_t onlyType = 0);

} // namespace watch::demo
