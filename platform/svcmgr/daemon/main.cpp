// svcmgr: the service manager of the simulated device, in the foreground.
#include "platform/cli/CommandLine.h"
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
    std::vector<std::string> definitionDirectories;
};

// The logger is never destroyed, so threads still running while the process exits can keep using
// it.
static const platform::log::Logger& mainLog() {
    static const auto* logger = new platform::log::Logger("com.velbin.svcmgr", "main");
    return *logger;
}

static Options parseOptions(int argc, char** argv) {
    platform::cli::CommandLine line("svcmgr", "The service manager of the simulated device.",
                                    platform::cli::CommandLine::Kind::Daemon);
    Options options;
    line.app().add_option("--definitions", options.definitionDirectories,
                          "Another folder of service definitions (repeatable)");
    line.parseOrExit(argc, argv);
    return options;
}

static std::vector<std::string> currentEnvironment() {
    std::vector<std::string> out;
    // environ itself may be null, for instance after clearenv(), so it is tested before the entry
    // it points to.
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

// The device's own folder comes first, then those from the command line in the order given. A
// problem is logged but does not stop the startup: whatever definitions were returned are used.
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

// The callback keeps a reference to the manager and the bare descriptor number, so both must
// outlive the loop's run; in main they are locals declared before it.
static void watchSignals(svcmgr::EventLoop& loop, svcmgr::ServiceManager& manager, int fd) {
    loop.watch(fd, EPOLLIN, [&manager, fd](uint32_t) {
        signalfd_siginfo info;
        bool children = false;
        // Reads until the non-blocking descriptor is empty, when read returns -1 and the loop
        // ends.
        while (::read(fd, &info, sizeof info) == sizeof info) {
            if (info.ssi_signo == SIGCHLD)
                children = true;
            else
                manager.shutdown();
        }
        // Children are reaped once after the drain, however many records were read. Pending
        // SIGCHLDs merge, so one record can stand for several exited children and their number
        // says nothing.
        if (children)
            manager.reapChildren();
    });
}

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    // The signals must be blocked before the signalfd is read: an unblocked SIGTERM would take its
    // default action and end the process instead of reaching the loop. Blocking this early also
    // keeps a SIGCHLD pending until the loop can read it.
    const sigset_t signals = loopSignals();
    ::sigprocmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a pipe or socket whose reader has gone then fails with EPIPE instead of killing
    // the daemon.
    std::signal(SIGPIPE, SIG_IGN);
    const auto environment = currentEnvironment();

    auto loop = svcmgr::EventLoop::create();
    // Close-on-exec keeps the descriptor out of programs the daemon executes.
    platform::FileDescriptor signalFd(::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!loop || !signalFd.valid()) {
        mainLog().fault("cannot set up the event loop");
        return EXIT_FAILURE;
    }
    svcmgr::ServiceManager manager(**loop, loadDefinitions(options), environment);
    watchSignals(**loop, manager, signalFd.get());
    // The signal watch is already in place here, so a service that exits right after its start is
    // noticed once the loop runs.
    if (auto started = manager.start(); !started) {
        mainLog().fault("cannot start: %{public}s", started.error().localizedDescription().c_str());
        return EXIT_FAILURE;
    }
    mainLog().notice("serving %{public}s", platform::deviceRoot().c_str());
    (*loop)->run();
    const bool reboot = manager.userspaceRebootRequested();
    mainLog().notice(reboot ? "stopped for a userspace reboot" : "stopped");
    // Other threads (the notification client's) may still run: leave without destructors.
    std::fflush(nullptr);
    // _Exit does not flush stdio, hence the fflush just before. The exit status is what tells the
    // parent process a userspace reboot from a plain stop.
    std::_Exit(reboot ? svcmgr::kUserspaceRebootExitStatus : EXIT_SUCCESS);
}
