// A trivial program for the verifier to look at. With "wait" it says it is running (one byte
// on stdout, so the parent knows exec is done) and stays until killed. "load PATH" loads the
// library first; "load-on-signal PATH" loads it once SIGUSR1 comes, then writes another byte;
// "threads" starts a second thread first.
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <thread>
#include <unistd.h>

static bool says(const char* byte) {
    return ::write(1, byte, 1) == 1;
}

int main(int argc, char** argv) {
    if (argc < 2)
        return 0;
    const bool load = argc == 3 && std::strcmp(argv[1], "load") == 0;
    const bool later = argc == 3 && std::strcmp(argv[1], "load-on-signal") == 0;
    const bool threads = std::strcmp(argv[1], "threads") == 0;
    if (!load && !later && !threads && std::strcmp(argv[1], "wait") != 0)
        return 0;
    if (load && !::dlopen(argv[2], RTLD_NOW))
        return 1;
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::sigprocmask(SIG_BLOCK, &usr1, nullptr);
    if (threads)
        std::thread([] {
            for (;;)
                ::pause();
        }).detach();
    if (!says("r"))
        return 1;
    int signal = 0;
    if (later && (::sigwait(&usr1, &signal) != 0 || !::dlopen(argv[2], RTLD_NOW) || !says("l")))
        return 1;
    for (;;)
        ::pause();
}
