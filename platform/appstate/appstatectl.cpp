// Sets an application's process state for every monitor on the device:
//   appstatectl set <bundle id> <state>
#include "platform/appstate/TRXApplicationStateMonitor.h"
#include "platform/cli/CommandLine.h"
#include "platform/notify/Notify.h"
#include "platform/notify/NotifyProtocol.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    platform::cli::CommandLine line("appstatectl", "Sets an application's process state.");
    line.takesDeviceRoot();
    line.app().require_subcommand(1);
    std::string bundleID;
    uint64_t state = 0;
    auto* set = line.app().add_subcommand("set", "Set the state every monitor on the device sees");
    set->add_option("bundle", bundleID, "The application's bundle identifier")->required();
    set->add_option("state", state, "The process state, a number")->required();
    line.parseOrExit(argc, argv);
    // The state travels by the hub; without one it would reach no monitor.
    if (!platform::notify::hubAnswers()) {
        std::fprintf(stderr, "appstatectl: no notification hub answers at %s; is crierd running?\n",
                     platform::notify::protocol::hubSocketPath().c_str());
        return EXIT_FAILURE;
    }
    auto done = platform::appstate::TRXApplicationStateMonitor::setApplicationStateForTesting(
        bundleID, state);
    if (!done) {
        std::fprintf(stderr, "appstatectl: %s\n", done.error().description().c_str());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
