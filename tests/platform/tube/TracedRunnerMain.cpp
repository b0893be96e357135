// Runs a program as the tracer of its own child, as any user may:
//   tube_traced_runner PROGRAM [ARGS...]
// The child asks to be traced and execs PROGRAM; the runner lets it go on from each stop,
// passing its signals on, and exits as it did.
#include <csignal>
#include <cstdio>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tube_traced_runner PROGRAM [ARGS...]\n");
        return 2;
    }
    const pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(126);
        ::execv(argv[1], argv + 1);
        ::_exit(127);
    }
    for (;;) {
        int status = 0;
        if (::waitpid(child, &status, 0) != child)
            return 1;
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            return 128 + WTERMSIG(status);
        const int signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
        ::ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(long(signal)));
    }
}
