// workspacectl: the application registry from the command line, on the device root of
// VELBIN_ROOT.
//   workspacectl fixture ITEM   writes the fixture watch app as a transfer leaves it
//   workspacectl install PATH   installs it: progress, the record, crated's signing record and
//                               the registration notice
//   workspacectl list           the installed apps and placeholders
// The superuser's only.
#include "platform/cli/CommandLine.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/notify/Notify.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "platform/tube/Message.h"
#include "platform/workspace/RNApplicationWorkspace.h"
#include "platform/workspace/WorkspaceProtocol.h"
#include "tools/workspacectl/FixtureApp.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <unistd.h>

using namespace platform;
using namespace platform::workspace;

static constexpr uint64_t kGetCodeSigningInfo = 19;

static std::string shown(const std::string& hostPath) {
    const std::string root = deviceRoot();
    return hostPath.rfind(root, 0) == 0 ? hostPath.substr(root.size()) : hostPath;
}

static void printSigningRecord(const std::string& id) {
    auto connection = tube::Connection::create("com.velbin.crated");
    connection->setEventHandler([](const tube::Event&) {});
    connection->resume();
    tube::Event event = connection->sendWithReplySync(
        Dictionary{{"Command", kGetCodeSigningInfo}, {"Identifier", id}});
    connection->cancel();
    if (event.isError()) {
        std::printf("  crated: no answer (%s)\n", event.description().c_str());
        return;
    }
    const Dictionary& body = event.message().body();
    const Dictionary* info = get<Dictionary>(body, "ReplyInfoDictionary");
    if (!info) {
        std::printf("  crated: no signing record (error %llu)\n",
                    (unsigned long long)getOr<uint64_t>(body, "ReplyError", 0));
        return;
    }
    std::printf("  crated signing record of %s:\n", id.c_str());
    for (const char* key : {"SignerIdentity", "CodeInfoIdentifier", "ValidatedByProfile"})
        if (auto it = info->find(key); it != info->end())
            std::printf("    %s = %s\n", key, it->second.description().c_str());
}

static void printRecord(const RNApplicationProxy& app) {
    std::printf("  %s %s%s\n", app.bundleIdentifier().value_or("?").c_str(),
                app.shortVersionString().value_or("").c_str(),
                app.isPlaceholder() ? " (placeholder)" : "");
    if (app.bundleURL())
        std::printf("    bundle: %s\n", shown(*app.bundleURL()).c_str());
    if (app.dataContainerURL())
        std::printf("    data container: %s\n", shown(*app.dataContainerURL()).c_str());
    for (const auto& [group, path] : app.groupContainerURLs())
        std::printf("    group %s: %s\n", group.c_str(), shown(path).c_str());
    for (const auto& plugin : app.addonkitPlugins()) {
        std::printf("    plug-in %s (%s)\n", plugin->bundleIdentifier().value_or("?").c_str(),
                    plugin->protocol().value_or("?").c_str());
        if (plugin->dataContainerURL())
            std::printf("      data container: %s\n", shown(*plugin->dataContainerURL()).c_str());
    }
    if (app.isDialkitApp())
        std::printf("    watch app %s, companion %s\n", app.dialkitVersion().value_or("?").c_str(),
                    app.companionApplicationIdentifier().value_or("none").c_str());
}

static int install(const std::string& path) {
    auto posted = std::make_shared<std::promise<Dictionary>>();
    auto once = std::make_shared<std::once_flag>();
    int token = 0;
    notify::registerWithUserInfo(
        kRunbookApplicationRegistered, dispatch::Queue::serial("workspacectl.notifications"),
        [posted, once](const std::string&, const Dictionary& info) {
            std::call_once(*once, [&] { posted->set_value(info); });
        },
        &token);
    auto& workspace = RNApplicationWorkspace::defaultWorkspace();
    Error error;
    bool ok = workspace.installApplication(path, Value(), &error, [](const Dictionary& progress) {
        if (auto percent = get<int64_t>(progress, kRNPercentCompleteKey))
            std::printf("  progress %lld%%\n", (long long)*percent);
        else
            std::printf("  progress %s\n", Value(progress).description().c_str());
    });
    if (!ok) {
        std::printf("install failed: %s\n", error.description().c_str());
        return 1;
    }
    Uuid uuid;
    uint64_t sequence = 0;
    workspace.getKnowledgeUUID(&uuid, &sequence);
    std::printf("installed; registry %s at sequence %llu\n", uuid.string().c_str(),
                (unsigned long long)sequence);
    for (const auto& app : workspace.allInstalledApplications()) {
        printRecord(*app);
        printSigningRecord(app->bundleIdentifier().value_or(""));
    }
    auto future = posted->get_future();
    if (future.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
        std::printf("  posted %s %s\n", kRunbookApplicationRegistered,
                    Value(future.get()).description().c_str());
    notify_cancel(token);
    return 0;
}

// The registry's knowledge first: an empty list must mean no apps, not no registry.
static bool registryAnswers(RNApplicationWorkspace& workspace) {
    if (workspace.getKnowledgeUUID(nullptr, nullptr))
        return true;
    std::fprintf(stderr,
                 "workspacectl: the application registry (%s) did not answer; is the "
                 "device up?\n",
                 kWorkspaceServiceName);
    return false;
}

static int list() {
    auto& workspace = RNApplicationWorkspace::defaultWorkspace();
    if (!registryAnswers(workspace))
        return 1;
    workspace.enumerateBundlesOfType(
        kRNBundleTypeAll, [](std::shared_ptr<RNApplicationProxy> app) { printRecord(*app); });
    return 0;
}

// --version V: the app as another version (V, with V's first part as its build).
static int fixture(const std::string& item, const std::string& version) {
    workspacectl::FixtureAppLayout layout;
    if (!version.empty())
        layout.extraInfo = {{"BQBundleShortVersionString", version},
                            {"BQBundleVersion", version.substr(0, version.find('.'))}};
    auto made = workspacectl::makeFixtureItem(item, layout, WORKSPACECTL_CERTIFICATES);
    if (!made)
        std::fprintf(stderr, "workspacectl: %s\n", made.error().description().c_str());
    return made ? 0 : 1;
}

int main(int argc, char** argv) {
    platform::cli::CommandLine line("workspacectl",
                                    "The application registry from the command line.");
    line.takesDeviceRoot();
    CLI::App& app = line.app();
    app.require_subcommand(1);
    std::string item, version, path;
    auto* fixtureCommand =
        app.add_subcommand("fixture", "Write the fixture watch app as a transfer leaves it");
    fixtureCommand->add_option("item", item, "Where to write it")->required();
    fixtureCommand->add_option("--version", version, "The app as another version");
    app.add_subcommand("install",
                       "Install an app: progress, its record and its registration notice")
        ->add_option("path", path, "The app's item")
        ->required();
    app.add_subcommand("list", "The installed apps and placeholders");
    line.parseOrExit(argc, argv);
    // It holds the registry's install entitlement: only the superuser speaks with it.
    if (::getuid() != 0 || ::geteuid() != 0) {
        std::fprintf(stderr, "workspacectl: only the superuser may run this\n");
        std::fflush(stderr);
        std::_Exit(1);
    }

    const std::string command = app.get_subcommands().front()->get_name();
    int status = 0;
    if (command == "fixture")
        status = fixture(item, version);
    else if (command == "install")
        status = install(path);
    else
        status = list();
    std::fflush(stdout);
    std::_Exit(status);
}
