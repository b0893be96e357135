// crierd: the hub of the named notifications.
#include "platform/cli/CommandLine.h"
#include "platform/log/Logger.h"
#include "platform/notify/NotifyHub.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

using platform::notify::NotifyHub;

static const platform::log::Logger kLog("com.velbin.crierd", "main");

// Socket activation hands over one listening socket as descriptor 3.
static std::optional<platform::FileDescriptor> activatedSocket() {
    const char* fds = std::getenv("LISTEN_FDS");
    const char* pid = std::getenv("LISTEN_PID");
    if (!fds || !pid || std::atoi(fds) < 1 || std::atol(pid) != long(::getpid()))
        return std::nullopt;
    return platform::FileDescriptor(3);
}

static std::unique_ptr<NotifyHub> makeHub() {
    auto activated = activatedSocket();
    auto hub = activated ? NotifyHub::adopt(*activated) : NotifyHub::listen();
    if (!hub.ok()) {
        kLog.fault("cannot serve: %{public}@", hub.error());
        return nullptr;
    }
    return std::move(*hub);
}

static void blockTerminationSignals(sigset_t* set) {
    sigemptyset(set);
    sigaddset(set, SIGTERM);
    sigaddset(set, SIGINT);
    pthread_sigmask(SIG_BLOCK, set, nullptr);
}

// The hub stops on the first SIGTERM or SIGINT; run() returns after that thread has woken it.
static std::thread stopOnTerminationSignal(NotifyHub& hub, sigset_t set) {
    return std::thread([&hub, set] {
        int signo = 0;
        sigwait(&set, &signo);
        hub.stop();
    });
}

int main(int argc, char** argv) {
    platform::cli::CommandLine line("crierd", "The hub of the named notifications.",
                                    platform::cli::CommandLine::Kind::Daemon);
    line.parseOrExit(argc, argv);
    sigset_t termination;
    blockTerminationSignals(&termination);
    auto hub = makeHub();
    if (!hub)
        return EXIT_FAILURE;
    std::thread stopper = stopOnTerminationSignal(*hub, termination);
    kLog.info("serving on %{public}s", NotifyHub::socketPath().c_str());
    hub->run();
    stopper.join();
    return EXIT_SUCCESS;
}
