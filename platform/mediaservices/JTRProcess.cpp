#include "platform/mediaservices/JTRProcess.h"
#include "platform/foundation/AtomicFile.h"

#include "platform/codesign/CodeVerification.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

std::optional<std::string> readProcFile(pid_t pid, const char* file) {
    auto read = platform::readFile("/proc/" + std::to_string(pid) + "/" + file);
    return read.ok() ? std::optional<std::string>(*read) : std::nullopt;
}

bool isZombie(pid_t pid) {
    auto stat = readProcFile(pid, "stat");
    if (!stat)
        return true;
    // "pid (comm) S ...": the state follows the last parenthesis, whatever the name holds.
    auto close = stat->rfind(')');
    return close == std::string::npos || close + 2 >= stat->size() || (*stat)[close + 2] == 'Z';
}

std::string firstArgumentName(pid_t pid) {
    auto cmdline = readProcFile(pid, "cmdline");
    if (!cmdline || cmdline->empty())
        return {};
    std::string first = cmdline->substr(0, cmdline->find('\0'));
    auto slash = first.rfind('/');
    return slash == std::string::npos ? first : first.substr(slash + 1);
}

bool answersTo(pid_t pid, const std::string& name) {
    if (JTRProcessNameForPID(pid) == name || firstArgumentName(pid) == name)
        return !isZombie(pid);
    // Only a name that can be an identifier is worth verifying an executable for.
    if (name.find('.') == std::string::npos)
        return false;
    auto identity = platform::codesign::verifyProcess(pid);
    return identity.ok() && identity->identifier == name && !isZombie(pid);
}

std::vector<pid_t> processIds() {
    std::vector<pid_t> pids;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc)
        return pids;
    while (dirent* entry = ::readdir(proc.get())) {
        std::string name = entry->d_name;
        if (!name.empty() && std::all_of(name.begin(), name.end(), ::isdigit))
            pids.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return pids;
}

} // namespace

std::optional<std::string> JTRProcessNameForPID(pid_t pid) {
    if (pid <= 0)
        return std::nullopt;
    auto comm = readProcFile(pid, "comm");
    if (!comm || comm->empty())
        return std::nullopt;
    if (comm->back() == '\n')
        comm->pop_back();
    return comm;
}

bool JTRProcessIsRunning(const std::string& name) {
    if (name.empty())
        return false;
    for (pid_t pid : processIds())
        if (answersTo(pid, name))
            return true;
    return false;
}
