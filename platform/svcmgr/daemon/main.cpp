// svcmgr: the service manager of the simulated device, in the foreground.
#include "platform/foundation/DevicePath.h"
#include "platform/log/Logger.h"
#include "platform/svcmgr/Protocol.h"
#include "platform/svcmgr/Reboot.h"
#include "platform/svcmgr/daemon/EventLoop.h"
#include "platform/svcmgr/daemon/ServiceManager.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace svcmgr = platform::svcmgr;

struct Options {
    std::string root;
    std::vector<std::string> definitionDirectories;
};

static const platform::log::Logger& mainLog() {
    static const auto* logger = new platform::log::Logger("com.velbin.svcmgr", "main");
    return *logger;
}

static bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--root") == 0 && hasValue)
            options.root = argv[++i];
        else if (std::strcmp(argv[i], "--definitions") == 0 && hasValue)
            options.definitionDirectories.push_back(argv[++i]);
        else
            return false;
    }
    return true;
}

static std::vector<std::string> currentEnvironment() {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e)
        out.emplace_back(*e);
    return out;
}

// The signals svcmgr takes through its loop; blocked before any thread starts.
static sigset_t loopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signo : {SIGCHLD, SIGTERM, SIGINT, SIGHUP})
        sigaddset(&set, signo);
    return set;
}

static std::vector<svcmgr::ServiceDefinition> loadDefinitions(const Options& options) {
    std::vector<std::string> directories = {
        platform::DevicePath(svcmgr::protocol::kDefinitionsDevicePath)};
    directories.insert(directories.end(), options.definitionDirectories.begin(),
                       options.definitionDirectories.end());
    std::vector<platform::Error> problems;
    auto definitions = svcmgr::loadServiceDefinitions(directories, &problems);
    for (const auto& problem : problems)
        mainLog().error("%{public}s", problem.localizedDescription().c_str());
    return definitions;
}

static void watchSignals(svcmgr::EventLoop& loop, svcmgr::ServiceManager& manager, int fd) {
    loop.watch(fd, EPOLLIN, [&manager, fd](uint32_t) {
        signalfd_siginfo info;
        bool children = false;
        while (::read(fd, &info, sizeof info) == sizeof info) {
            if (info.ssi_signo == SIGCHLD)
                children = true;
            else
                manager.shutdown();
        }
        if (children)
            manager.reapChildren();
    });
}

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options) || options.root.empty()) {
        std::fprintf(stderr, "usage: svcmgr --root ROOT [--definitions DIR]...\n");
        return EXIT_FAILURE;
    }
    platform::setDeviceRoot(options.root);
    const sigset_t signals = loopSignals();
    ::sigprocmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    const auto environment = currentEnvironment();

    auto loop = svcmgr::EventLoop::create();
    platform::FileDescriptor signalFd(::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!loop || !signalFd.valid()) {
        mainLog().fault("cannot set up the event loop");
        return EXIT_FAILURE;
    }
    svcmgr::ServiceManager manager(**loop, loadDefinitions(options), environment);
    watchSignals(**loop, manager, signalFd.get());
    if (auto started = manager.start(); !started) {
        mainLog().fault("cannot start: %{public}s", started.error().localizedDescription().c_str());
        return EXIT_FAILURE;
    }
    mainLog().notice("serving %{public}s", options.root.c_str());
    (*loop)->run();
    const bool reboot = manager.userspaceRebootRequested();
    mainLog().notice(reboot ? "stopped for a userspace reboot" : "stopped");
    // Other threads (the notification client's) may still run: leave without destructors.
    std::fflush(nullptr);
    std::_Exit(reboot ? svcmgr::kUserspaceRebootExitStatus : EXIT_SUCCESS);
}
