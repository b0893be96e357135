#include "platform/volumetools/VolumeTools.h"

#include "platform/foundation/DevicePath.h"
#include "platform/simkernel/StratafsVolumes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::volumetools {

static constexpr int kUsage = 64;
static constexpr const char* kInvocationLog = "/.sim/volumetools.log";

static void record(int argc, char** argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        const char* slash = i == 0 ? std::strrchr(argv[0], '/') : nullptr;
        line += (i ? " " : "") + std::string(slash ? slash + 1 : argv[i]);
    }
    line += "\n";
    int fd = ::open((deviceRoot() + kInvocationLog).c_str(),
                    O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return;
    ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
    ::close(fd);
}

static int failed(const char* tool, const std::string& what, int error) {
    std::fprintf(stderr, "%s: %s: %s\n", tool, what.c_str(), std::strerror(error));
    return 1;
}

static int usage(const char* text) {
    std::fprintf(stderr, "usage: %s\n", text);
    return kUsage;
}

// A decimal byte count, nothing else.
static bool parseSize(const char* text, uint64_t* size) {
    if (!text || !*text)
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    if (errno || *end || text[0] == '-')
        return false;
    *size = value;
    return true;
}

int newfsMain(int argc, char** argv) {
    record(argc, argv);
    const char* name = nullptr;
    const char* sizeText = nullptr;
    const char* container = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if ((arg == "-v" || arg == "-s") && i + 1 < argc)
            (arg == "-v" ? name : sizeText) = argv[++i];
        else if (arg == "-P" || arg == "-A")
            continue;
        else if (arg[0] != '-' && !container)
            container = argv[i];
        else
            return usage("newfs_stratafs -v name -s bytes [-P] [-A] container");
    }
    uint64_t size = 0;
    if (!name || !container || !parseSize(sizeText, &size))
        return usage("newfs_stratafs -v name -s bytes [-P] [-A] container");
    std::string node;
    if (int error = simkernel::createStratafsVolume(container, name, size, &node))
        return failed("newfs_stratafs", name, error);
    std::printf("%s\n", node.c_str());
    return 0;
}

int fsckMain(int argc, char** argv) {
    record(argc, argv);
    if (argc != 3 || (std::strcmp(argv[1], "-q") != 0 && std::strcmp(argv[1], "-fy") != 0))
        return usage("fsck_stratafs -q|-fy device");
    bool repair = std::strcmp(argv[1], "-fy") == 0;
    if (int error = simkernel::checkStratafsVolume(argv[2], repair))
        return failed("fsck_stratafs", argv[2], error);
    return 0;
}

int mountMain(int argc, char** argv) {
    record(argc, argv);
    if (argc != 3)
        return usage("mount_stratafs device directory");
    struct stat st {};
    if (::stat(DevicePath(argv[2]).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return failed("mount_stratafs", argv[2], ENOTDIR);
    if (int error = simkernel::mountStratafsVolume(argv[1], argv[2]))
        return failed("mount_stratafs", argv[1], error);
    return 0;
}

std::vector<std::string> volumeToolInvocations(const std::string& hostRoot) {
    std::vector<std::string> lines;
    std::ifstream in(hostRoot + kInvocationLog);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace platform::volumetools
