// firstapp: the first app on the watch asks the container manager for its data container,
// as an app's own process does (no entitlement: the open row 0, for its own identifier), and
// shows what it got. "firstapp access SERVICE" asks the consent daemon for a protected service
// instead and prints its reply.
#include "platform/cli/CommandLine.h"
#include "platform/foundation/PropertyList.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"

#include <cstdio>
#include <filesystem>
#include <string>

using namespace platform;

static int fail(const std::string& what) {
    std::fprintf(stderr, "firstapp: %s\n", what.c_str());
    return 1;
}

static void printMetadata(const std::string& container) {
    auto metadata = readPropertyListFile(container + "/.com.velbin.hull_keeper.metadata.plist");
    if (!metadata || !metadata->isDictionary()) {
        std::printf("  metadata: unreadable\n");
        return;
    }
    std::printf("  metadata:\n");
    for (const auto& [key, value] : metadata->asDictionary())
        std::printf("    %s = %s\n", key.c_str(), value.description().c_str());
    std::printf("  subdirectories:");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(container)) {
        if (entry.is_directory())
            std::printf(" %s", std::filesystem::relative(entry.path(), container).c_str());
    }
    std::printf("\n");
}

static int askForAccess(const std::string& service) {
    auto connection = tube::Connection::create("com.velbin.grantd");
    connection->setEventHandler([](const tube::Event&) {});
    connection->resume();
    tube::Event event = connection->sendWithReplySync(
        Dictionary{{"function", "PRVAccessRequest"}, {"service", service}});
    if (event.isError())
        return fail(event.description());
    std::printf("grantd answered: %s\n", Value(event.message().body()).description().c_str());
    return 0;
}

int main(int argc, char** argv) {
    platform::cli::CommandLine line("firstapp", "The first app on the watch: asks for its data "
                                                "container and shows what it got.");
    line.takesDeviceRoot();
    std::string service;
    auto* access = line.app().add_subcommand("access", "Ask the consent daemon for a service");
    access->add_option("service", service, "The protected service")->required();
    line.parseOrExit(argc, argv);
    if (access->parsed())
        return askForAccess(service);
    auto connection = tube::Connection::create("com.velbin.crated");
    connection->setEventHandler([](const tube::Event&) {});
    connection->resume();
    // Class 2 (an app's data), user 1 (the mobile user), made when missing.
    Dictionary request{{"Command", Value(uint64_t(0))},
                       {"ContainerClass", Value(uint64_t(2))},
                       {"UserID", Value(uint64_t(1))},
                       {"CreateIfNecessary", true}};
    tube::Event event = connection->sendWithReplySync(request);
    if (event.isError())
        return fail(event.description());
    const Dictionary& reply = event.message().body();
    auto code = reply.find("ReplyError");
    if (code == reply.end() || code->second.asUInt() != 1)
        return fail("crated answered " + Value(reply).description());
    const std::string path = reply.at("ReplyPath").asString();
    std::printf("%s: data container %s (%s)\n", reply.at("ReplyIdentifier").asString().c_str(),
                path.c_str(), reply.at("ReplyExisted").asBool() ? "existed" : "made now");
    std::printf("  uuid: %s\n", reply.at("ReplyUUID").asUuid().string().c_str());
    printMetadata(path);
    return 0;
}
