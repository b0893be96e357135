/*
 * Runs the phone's sync sessions with the registry observer and turns what the watch sent into
 * sentences for the demo. Both steps take the same path: observerSession runs the phone tool and
 * decodes its output into object names, then observerObjectsText words them. They differ in the
 * reset flag: the first step passes true for a full session, the delta step false, so the delta
 * step has to come after a session that left the observer something to continue from.
 */
#include "tools/watch/demo/ObserverSteps.h"

#include "platform/foundation/PropertyList.h"
#include "tools/watch/demo/DemoNames.h"
#include "tools/watch/demo/DemoRun.h"
#include "tools/watch/demo/DemoText.h"
#include "tools/watch/demo/DemoTools.h"
#include "tools/watch/demo/ToolOutput.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace watch::demo {

namespace {

constexpr const char* kDefinition =
    "/System/Library/ServiceDefinitions/com.velbin.rostersentry.plist";
constexpr const char* kWrapper = "application wrapper ";
constexpr const char* kMetadata = "workspace metadata ";

} // namespace

// Appends to `objects` without clearing it, so callers pass a fresh vector. Both failure returns
// come before the loop, which leaves the vector untouched when the session or the decoding fails.
bool observerSession(DemoRun& run, bool reset, std::vector<std::string>* objects) {
    std::vector<std::string> args{"sync", "--service", kRegistrySyncService, "--watch-sends"};
    if (reset)
        args.push_back("--reset");
    auto session = runPhone(run, args);
    if (!session.ok())
        return run.failed("the registry observer's session did not finish", session);
    auto decoded = run.run("syncdecode", {}, session.out);
    if (!decoded.ok())
        return run.failed("the observer's objects could not be decoded", decoded);
    // An object's name stands on a line that starts with "-- "; the three marker characters are
    // cut, so "-- workspace metadata 2" is kept as "workspace metadata 2". Other lines are passed
    // over.
    for (const auto& line : linesOf(decoded.out))
        if (line.rfind("-- ", 0) == 0)
            objects->push_back(line.substr(3));
    return true;
}

std::string observerObjectsText(const std::vector<std::string>& objects) {
    std::vector<std::string> apps;
    size_t wrappers = 0;
    std::string metadata = "no registry metadata";
    for (const auto& object : objects) {
        if (object.rfind(kWrapper, 0) == 0) {
            // Wrappers are counted each time but their apps named once: two objects for
            // com.example.watchapp give "2 wrappers of com.example.watchapp".
            ++wrappers;
            const std::string app = object.substr(std::strlen(kWrapper));
            if (std::find(apps.begin(), apps.end(), app) == apps.end())
                apps.push_back(app);
        }
        // If several metadata objects came, the last one's sequence is the one reported.
        if (object.rfind(kMetadata, 0) == 0)
            metadata =
                "the registry's metadata (sequence " + object.substr(std::strlen(kMetadata)) + ")";
    }
    if (wrappers == 0)
        return "no app (none is installed), only " + metadata;
    return (wrappers == 1 ? std::string("the wrapper") : std::to_string(wrappers) + " wrappers") +
           " of " + listed(apps) + ", then " + metadata;
}

bool observerStep(DemoRun& run) {
    auto definition = platform::readPropertyListFile(run.hostPath(kDefinition));
    if (!definition || !definition->isDictionary())
        return run.fail(std::string("the registry observer has no service definition at ") +
                        kDefinition);
    run.detail("-- " + std::string(kDefinition) + "\n" +
               run.shown(fileText(run.hostPath(kDefinition))));
    const auto& d = definition->asDictionary();
    const auto arguments = platform::getOr<platform::Array>(d, "Arguments", {});
    // An empty argument list still gives a sentence, with "?" for the bundle's name.
    const std::string bundle = arguments.empty() ? "?" : plainText(arguments.front());
    run.say("svcmgr runs the plug-in host from boot with the bundle " +
            std::filesystem::path(bundle).filename().string() +
            (platform::getOr<bool>(d, "RestartOnExit", false) ? " (and again should it end)" : ""));
    std::vector<std::string> objects;
    if (!observerSession(run, true, &objects))
        return false;
    run.say("the observer has no anchor yet, so the phone's first session is a full one; the watch "
            "sent " +
            observerObjectsText(objects));
    return true;
}

bool observerDeltaStep(DemoRun& run) {
    std::vector<std::string> objects;
    if (!observerSession(run, false, &objects))
        return false;
    run.say("the observer saw the installs: the phone's delta session carried " +
            observerObjectsText(objects));
    return true;
}

} // namespace watch::demo
