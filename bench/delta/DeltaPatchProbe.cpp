// delta_patch_probe OLD PATCH OUT: applies the patch with patch_file and prints the process's
// peak resident size in KiB.
#include "installhelper/delta/PatchFile.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s old patch out\n", argv[0]);
        return 2;
    }
    int fd = open(argv[3], O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return 1;
    int result = installhelper::patch_file(argv[1], argv[2], fd);
    close(fd);
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld\n", usage.ru_maxrss);
    return result == 0 ? 0 : 1;
}
