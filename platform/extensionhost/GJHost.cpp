/*
 * Answers plug-in discovery by filtering a registry's records on one serial queue shared by all
 * hosts, then passing the matches to the handler there. A slow handler therefore delays later
 * discoveries.
 */
#include "platform/extensionhost/GJHost.h"

#include "platform/dispatch/Queue.h"
#include "platform/extensionhost/GJWorkspacePlugInRegistry.h"
#include "platform/workspace/RNApplicationWorkspace.h"

#include <cerrno>

namespace platform::extensionhost {

static std::shared_ptr<dispatch::Queue> discoveryQueue() {
    // Never deleted, so the queue stays usable while static objects are destroyed at exit.
    static auto* queue = new std::shared_ptr<dispatch::Queue>(
        dispatch::Queue::serial("com.velbin.extensionhost.discovery"));
    return *queue;
}

// Keys found only in `have` are ignored, so an empty `wanted` matches every record.
static bool matches(const Dictionary& have, const Dictionary& wanted) {
    for (const auto& [key, value] : wanted) {
        auto it = have.find(key);
        if (it == have.end() || !(it->second == value))
            return false;
    }
    return true;
}

GJHost& GJHost::defaultHost() {
    static auto* host = new GJHost(std::make_shared<GJWorkspacePlugInRegistry>(
        workspace::RNApplicationWorkspace::defaultWorkspace()));
    return *host;
}

void GJHost::discoverPlugInsForAttributes(const Dictionary& attributes, uint32_t flags,
                                          FoundHandler found) const {
    // The block holds its own reference to the registry instead of `this`, so the host may be gone
    // when it runs.
    discoveryQueue()->async([registry = registry_, attributes, flags, found = std::move(found)] {
        if (!found)
            return;
        if (flags != 0 || !registry) {
            Error error = Error::posix(EINVAL, "unsupported discovery");
            found({}, &error);
            return;
        }
        std::vector<std::shared_ptr<GJPlugIn>> plugIns;
        for (GJPlugInRecord& record : registry->plugIns()) {
            if (matches(record.attributes, attributes))
                plugIns.push_back(std::make_shared<GJPlugIn>(std::move(record)));
        }
        found(plugIns, nullptr);
    });
}

} // namespace platform::extensionhost
