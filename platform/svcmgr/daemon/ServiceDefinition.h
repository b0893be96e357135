#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::svcmgr {

// One notification that, when posted, starts the daemon and becomes an event of a stream.
struct LaunchEvent {
    std::string stream;
    std::string name;
    std::string notification;
};

// What a service definition property list says, checked. Keys: "Identifier", "Executable"
// (an absolute host path), "Arguments" (argv after the program), "User", "Services" (service
// name to true), "UpcallPorts" (kernel upcall port name to true), "StartOnRequest" (default
// true), "ExitWhenIdle" (default true: an on-demand daemon not restarted on exit ends once idle
// for ServiceManager::kDefaultIdleExitSeconds), "RestartOnExit", "StartWhenLoaded", "Environment",
// "WakeEvents" (stream to event name to {"Notification": name}), "Activities" (activity name to its
// criteria: scheduled from the start, kept for the daemon's check-in, the daemon started when one
// comes due), "Persona" and "BootTask" (run once a boot, to its end, before any other job starts;
// it serves no names and is never restarted).
struct ServiceDefinition {
    std::string label;
    std::string program;
    std::vector<std::string> arguments;
    std::optional<uid_t> user;
    std::vector<std::string> services;
    std::vector<std::string> upcallPorts;
    bool onDemand = true;
    bool idleExit = true;
    bool keepAlive = false;
    bool runAtLoad = false;
    bool persona = false;
    bool bootTask = false;
    std::map<std::string, std::string> environment;
    std::vector<LaunchEvent> launchEvents;
    std::map<std::string, Dictionary> activities;
    std::string source; // the file it came from

    static Result<ServiceDefinition> fromValue(const Value& plist, const std::string& source);
    static Result<ServiceDefinition> load(const std::string& path);
};

// Every "*.plist" of the directories, in name order, directory by directory. A file that does
// not parse, or repeats a label or a service name taken before it, is left out and reported.
std::vector<ServiceDefinition> loadServiceDefinitions(const std::vector<std::string>& directories,
                                                      std::vector<Error>* problems);

} // namespace platform::svcmgr
