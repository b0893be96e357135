// Peak memory of one patch, each in a process whose peak starts small:
//   delta_patch_probe apply OLD PATCH OUT  applies it with patch_file and prints its peak (KiB);
//   delta_patch_probe run PROGRAM ARGS...  runs a peer and prints the peer's peak (KiB).
// The peak a process reports includes the one of the process it was spawned from, so the
// benchmark cannot measure either directly.
#include "installhelper/delta/PatchFile.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The high-water mark of this process's own memory since its exec.
static long ownPeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

static int apply(char** argv) {
    int fd = open(argv[2], O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return 1;
    int result = installhelper::patch_file(argv[0], argv[1], fd);
    close(fd);
    std::printf("%ld\n", ownPeakKiB());
    return result == 0 ? 0 : 1;
}

static int runPeer(char** argv) {
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return 1;
    std::printf("%ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "apply") == 0)
        return apply(argv + 2);
    if (argc >= 3 && std::strcmp(argv[1], "run") == 0)
        return runPeer(argv + 2);
    std::fprintf(stderr, "usage: %s apply old patch out | run program args...\n", argv[0]);
    return 2;
}
