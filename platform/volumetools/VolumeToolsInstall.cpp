#include "platform/volumetools/VolumeTools.h"

#include <cerrno>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::volumetools {

static constexpr const char* kToolNames[] = {"newfs_stratafs", "fsck_stratafs", "mount_stratafs"};

// A hard link when the root shares the build's file system (the programs are large and
// every test root gets them), else a copy.
static Status copyProgram(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return Error::posix(ENOENT, "no volume tool at " + from);
    std::string temporary = to + ".new";
    ::unlink(temporary.c_str());
    if (::link(from.c_str(), temporary.c_str()) == 0) {
        if (::rename(temporary.c_str(), to.c_str()) != 0)
            return Error::posix(errno, "cannot install " + to);
        return {};
    }
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
        if (!out)
            return Error::posix(EIO, "cannot write " + temporary);
    }
    if (::chmod(temporary.c_str(), 0755) != 0 || ::rename(temporary.c_str(), to.c_str()) != 0)
        return Error::posix(errno, "cannot install " + to);
    return {};
}

Status installVolumeTools(const std::string& hostRoot) {
    std::string sbin = hostRoot + "/sbin";
    if (::mkdir(sbin.c_str(), 0755) != 0 && errno != EEXIST)
        return Error::posix(errno, "cannot make " + sbin);
    for (const char* tool : kToolNames)
        if (auto status =
                copyProgram(std::string(VELBIN_VOLUME_TOOLS_DIR) + "/" + tool, sbin + "/" + tool);
            !status)
            return status;
    return {};
}

} // namespace platform::volumetools
