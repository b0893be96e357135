// notifyctl: posts, reads and sets notifications from the command line, for tests and people.
// Each command but "names" needs the device's hub: without one it would act only for itself.
#include "platform/cli/CommandLine.h"
#include "platform/notify/Notify.h"
#include "platform/notify/NotifyProtocol.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace notify = platform::notify;

namespace {

struct Arguments {
    std::string name;
    std::vector<std::string> pairs;
    uint64_t value = 0;
    double seconds = 0;
};

int report(uint32_t status) {
    if (status == NOTIFY_STATUS_OK)
        return EXIT_SUCCESS;
    std::fprintf(stderr, "notifyctl: the hub refused the request (status %u).\n", status);
    return EXIT_FAILURE;
}

// VELBIN_NOTIFY_LOCAL=1 keeps a process to itself on purpose; otherwise no hub is a failure.
bool hubReached() {
    const char* local = std::getenv("VELBIN_NOTIFY_LOCAL");
    if ((local && std::strcmp(local, "1") == 0) || notify::hubAnswers())
        return true;
    std::fprintf(stderr, "notifyctl: no notification hub answers at %s; is crierd running?\n",
                 notify::protocol::hubSocketPath().c_str());
    return false;
}

// KEY=VALUE arguments make a payload of strings.
int post(const Arguments& a) {
    if (a.pairs.empty())
        return report(notify_post(a.name.c_str()));
    platform::Dictionary info;
    for (const auto& pair : a.pairs) {
        const size_t eq = pair.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "notifyctl: %s is not KEY=VALUE.\n", pair.c_str());
            return platform::cli::kUsageExit;
        }
        info[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    return report(notify::postWithUserInfo(a.name, info));
}

int get(const Arguments& a) {
    uint64_t state = 0;
    uint32_t status = notify::getState(a.name, &state);
    if (status == NOTIFY_STATUS_OK)
        std::printf("%llu\n", (unsigned long long)state);
    return report(status);
}

int set(const Arguments& a) {
    return report(notify::setState(a.name, a.value));
}

int names(const Arguments&) {
    for (const auto& name : notify::registeredNames())
        std::printf("%s\n", name.c_str());
    return EXIT_SUCCESS;
}

int wait(const Arguments& a) {
    auto timeout = std::chrono::duration<double>(a.seconds);
    platform::Dictionary info;
    if (!notify::waitForPost(a.name, std::chrono::duration_cast<platform::Clock::Duration>(timeout),
                             &info)) {
        std::fprintf(stderr, "notifyctl: %s was not posted within %g seconds.\n", a.name.c_str(),
                     a.seconds);
        return EXIT_FAILURE;
    }
    std::printf("%s\n", platform::Value(info).description().c_str());
    return EXIT_SUCCESS;
}

CLI::App* command(CLI::App& app, const char* name, const char* summary, Arguments& a) {
    auto* sub = app.add_subcommand(name, summary);
    sub->add_option("name", a.name, "The notification's name")->required();
    return sub;
}

} // namespace

int main(int argc, char** argv) {
    platform::cli::CommandLine line("notifyctl", "Posts, reads and sets named notifications.");
    line.takesDeviceRoot();
    CLI::App& app = line.app();
    app.require_subcommand(1);
    Arguments a;
    command(app, "post", "Post NAME, with KEY=VALUE pairs as its payload", a)
        ->add_option("pairs", a.pairs, "KEY=VALUE");
    command(app, "get", "Print NAME's state", a);
    command(app, "set", "Set NAME's state", a)
        ->add_option("value", a.value, "The state")
        ->required();
    app.add_subcommand("names", "List the names some process holds a token for");
    command(app, "wait", "Wait for the next post of NAME", a)
        ->add_option("seconds", a.seconds, "How long to wait")
        ->required()
        ->check(CLI::NonNegativeNumber);
    line.parseOrExit(argc, argv);

    const std::string chosen = app.get_subcommands().front()->get_name();
    if (chosen == "names")
        return names(a);
    if (!hubReached())
        return EXIT_FAILURE;
    if (chosen == "post")
        return post(a);
    if (chosen == "get")
        return get(a);
    if (chosen == "set")
        return set(a);
    return wait(a);
}
