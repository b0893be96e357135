#include "platform/volumetools/VolumeTools.h"

#include "platform/cli/CommandLine.h"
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

// The tools run inside the device (the keybag daemon starts them): a bad command line is
// refused like any tool's, before anything is touched.
static void parseOrExit(platform::cli::CommandLine& line, int argc, char** argv) {
    line.takesDeviceRoot();
    line.parseOrExit(argc, argv);
}

int newfsMain(int argc, char** argv) {
    record(argc, argv);
    platform::cli::CommandLine line("newfs_stratafs", "Makes a stratafs volume in a container.");
    std::string name, container;
    uint64_t size = 0;
    bool protectedVolume = false, caseSensitive = false; // accepted, no effect here
    line.app().add_option("-v", name, "The volume's name")->required();
    line.app().add_option("-s", size, "Its size in bytes")->required();
    line.app().add_flag("-P", protectedVolume, "Protected");
    line.app().add_flag("-A", caseSensitive, "Case-sensitive");
    line.app().add_option("container", container, "The container's device")->required();
    parseOrExit(line, argc, argv);
    std::string node;
    if (int error = simkernel::createStratafsVolume(container, name, size, &node))
        return failed("newfs_stratafs", name, error);
    std::printf("%s\n", node.c_str());
    return 0;
}

int fsckMain(int argc, char** argv) {
    record(argc, argv);
    platform::cli::CommandLine line("fsck_stratafs",
                                    "Checks a stratafs volume (-q), or repairs it (-fy).");
    bool quick = false, force = false, yes = false;
    std::string device;
    auto* q = line.app().add_flag("-q", quick, "Check quickly");
    auto* f = line.app().add_flag("-f", force, "Check fully")->excludes(q);
    auto* y = line.app().add_flag("-y", yes, "Repair what it finds")->needs(f);
    f->needs(y);
    line.app().add_option("device", device, "The volume's device")->required();
    parseOrExit(line, argc, argv);
    if (!quick && !force) {
        std::fprintf(stderr, "fsck_stratafs: give -q or -fy; see fsck_stratafs --help.\n");
        return platform::cli::kUsageExit;
    }
    if (int error = simkernel::checkStratafsVolume(device, force))
        return failed("fsck_stratafs", device, error);
    return 0;
}

int mountMain(int argc, char** argv) {
    record(argc, argv);
    platform::cli::CommandLine line("mount_stratafs", "Mounts a stratafs volume on a directory.");
    std::string device, directory;
    line.app().add_option("device", device, "The volume's device")->required();
    line.app().add_option("directory", directory, "Where to mount it")->required();
    parseOrExit(line, argc, argv);
    struct stat st {};
    if (::stat(DevicePath(directory).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return failed("mount_stratafs", directory, ENOTDIR);
    if (int error = simkernel::mountStratafsVolume(device, directory))
        return failed("mount_stratafs", device, error);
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
