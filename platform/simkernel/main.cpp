// simkernel: what the watch's kernel and drivers would do, for one device root.
#include "platform/cli/CommandLine.h"
#include "platform/foundation/DevicePath.h"
#include "platform/log/Logger.h"
#include "platform/simkernel/server/ExecTracker.h"
#include "platform/simkernel/server/SimKernelServer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

static const platform::log::Logger kLog("com.velbin.simkernel", "main");

static sigset_t blockTerminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return set;
}

int main(int argc, char** argv) {
    platform::cli::CommandLine line("simkernel", "What the watch's kernel and drivers would do.",
                                    platform::cli::CommandLine::Kind::Daemon);
    line.parseOrExit(argc, argv);
    sigset_t termination = blockTerminationSignals();
    std::unique_ptr<platform::simkernel::ExecTracker> tracker;
    // Started only once this kernel owns the root, so that a second one leaves the process
    // tables of the first alone.
    auto startTracker = [&]() -> platform::Status {
        auto started = platform::simkernel::ExecTracker::start();
        if (started)
            tracker = std::move(*started);
        else if (started.error().code() == EADDRINUSE)
            return started.error();
        else // tube cannot tell one image of a process from the next; the rest still works
            kLog.fault("process images are not tracked: %{public}@", started.error());
        return {};
    };
    auto server = platform::simkernel::SimKernelServer::start(startTracker);
    if (!server && server.error().code() == EADDRINUSE) {
        std::fprintf(stderr, "simkernel: another simkernel already serves %s; this one stops\n",
                     platform::deviceRoot().c_str());
        return EXIT_FAILURE;
    }
    if (!server) {
        kLog.fault("cannot serve: %{public}@", server.error());
        return EXIT_FAILURE;
    }
    std::printf("simkernel ready\n");
    std::fflush(stdout);
    int signo = 0;
    sigwait(&termination, &signo);
    (*server)->stop();
    return EXIT_SUCCESS;
}
