// A signed watch client of hopd for the tests that attack it from other processes.
//   hop_watch_client [--uid U] mute <service>
//     opens the service as user U, prints "opened", then stops itself: from then on it reads
//     nothing hopd sends it. Runs until killed.
//   hop_watch_client [--uid U] open <service>
//     opens the service and prints "opened" or "refused".
//   hop_watch_client [--uid U] orphan <service>
//     opens the service, leaves a child holding its connection (it prints "holder <pid>"),
//     and exits: the connection outlives the process that made it.
#include "platform/hop/HOPService.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

bool becomeUser(uid_t uid) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
        ::setresuid(uid, uid, uid) != 0)
        return false;
    // Connects go through /proc/self/fd, which a changed identity would otherwise close.
    return ::prctl(PR_SET_DUMPABLE, 1) == 0;
}

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    int at = 1;
    if (argc > 2 && std::strcmp(argv[1], "--uid") == 0) {
        if (!becomeUser(uid_t(std::atoi(argv[2]))))
            return 3;
        at = 3;
    }
    if (argc != at + 2)
        return 2;
    const std::string mode = argv[at];
    auto service = platform::hop::HOPService::initWithService(argv[at + 1]);
    if (!service) {
        say("refused");
        return mode == "open" ? 0 : 1;
    }
    say("opened");
    if (mode == "orphan") {
        const pid_t holder = ::fork();
        if (holder == 0)
            for (;;)
                ::pause();
        std::printf("holder %d\n", int(holder));
        std::fflush(stdout);
        ::_exit(0);
    }
    if (mode == "mute") {
        ::raise(SIGSTOP);
        for (;;)
            ::pause();
    }
    return 0;
}
