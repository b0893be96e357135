// The extension host and the display-identifier look-up over the running application
// registry, for the process tests. Prints what it learnt as an XML property list.
//   workspace_client_hosts plugin PID      {"info"} when the process runs a plug-in
//   workspace_client_hosts discover POINT  {"plugIns": [{"id", "path", "attributes"}], "onCallerThread"}
//   workspace_client_hosts display ID      {"pid"}
#include "platform/extensionhost/GJHost.h"
#include "platform/extensionhost/GJManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/termination/DisplayIdentifierProcess.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

namespace eh = platform::extensionhost;
using platform::Array;
using platform::Dictionary;
using platform::Value;

static int print(const Dictionary& reply) {
    auto xml = platform::writeXmlPropertyList(Value(reply));
    if (!xml)
        return 3;
    std::fwrite(xml->data(), 1, xml->size(), stdout);
    std::fflush(stdout);
    return 0;
}

static Dictionary discover(const std::string& point) {
    std::promise<Dictionary> done;
    const auto caller = std::this_thread::get_id();
    eh::GJHost::defaultHost().discoverPlugInsForAttributes(
        Dictionary{{eh::kGJExtensionPointNameKey, point}}, 0,
        [&done, caller](const std::vector<std::shared_ptr<eh::GJPlugIn>>& plugIns, const platform::Error* error) {
            Array found;
            for (const auto& p : plugIns)
                found.push_back(Dictionary{{"id", p->bundleIdentifier()}, {"path", p->path()},
                                           {"attributes", p->attributes()}});
            done.set_value({{"plugIns", found},
                            {"failed", error != nullptr},
                            {"onCallerThread", std::this_thread::get_id() == caller}});
        });
    return done.get_future().get();
}

int main(int argc, char** argv) {
    if (argc < 3)
        return 64;
    const std::string command = argv[1];
    Dictionary out;
    if (command == "plugin") {
        if (auto info = eh::GJManager::defaultManager().informationForPlugInWithPid(pid_t(std::atol(argv[2]))))
            out["info"] = *info;
    } else if (command == "discover") {
        out = discover(argv[2]);
    } else if (command == "display") {
        out["pid"] = int64_t(platform::termination::LYSProcessIDForDisplayIdentifier(argv[2]));
    } else {
        return 64;
    }
    return print(out);
}
