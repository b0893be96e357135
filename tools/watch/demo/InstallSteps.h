#pragma once

#include "platform/foundation/Value.h"

#include <string>
#include <vector>

namespace watch::demo {

class DemoRun;
struct ToolResult;

// The phone installs the fixture watch app through wareferryd; syncs with it; and the
// installed-app list wareferryd keeps and tells the phone, with its application-manager
// service.
bool installStep(DemoRun& run);
bool syncStep(DemoRun& run);
bool appListStep(DemoRun& run);

// A fresh copy of the fixture app at the device path, as a phone's transfer leaves it; `more`
// are workspacectl's options (--version V).
bool makeFixtureApp(DemoRun& run, const std::string& devicePath,
                    const std::vector<std::string>& more = {});
// The entries of the apps a payload of wareferryd's lists under the key, in words: "B V
// (watch app K, companion C)".
std::string entriesText(const platform::Dictionary& payload, const char* key);

// The watch's answers in `phone send-app`'s output, each in a few words: "hello response ER=0",
// "transfer done ER=0", "install progress 0.1 to 1", "install done ER=0".
std::vector<std::string> transferAnswers(const std::string& out);
// Ends the step for a `phone send-app` that failed: `what`, then the watch's answers, or the
// phone's own complaint when the watch never answered.
bool transferFailed(DemoRun& run, const std::string& what, const ToolResult& sent);
// Where Bundlewright staged the latest install, as workspaced logged it.
std::string stagedText(DemoRun& run);

} // namespace watch::demo
