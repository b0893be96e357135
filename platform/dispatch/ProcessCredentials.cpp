/*
 * Gives a dispatch thread the process's identity back when it carries another user's. Such a
 * thread is known by a saved user id that differs from the effective one; its new ids and groups
 * are read from /proc/self/status. Raw system calls are used because on Linux they act on the
 * calling thread alone, whereas the C library's wrappers change every thread of the process.
 */
#include "platform/dispatch/ProcessCredentials.h"

#include "platform/dispatch/Fatal.h"

#include <fstream>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace platform::dispatch::detail {

namespace {

struct Credentials {
    uid_t uid[3] = {0, 0, 0}; // real, effective, saved
    gid_t gid[3] = {0, 0, 0};
    std::vector<gid_t> groups;
};

// The main thread's, as the kernel shows the process.
bool mainThreadCredentials(Credentials* c) {
    std::ifstream status("/proc/self/status");
    bool uids = false, gids = false, groups = false;
    for (std::string line; std::getline(status, line);) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "Uid:")
            uids = bool(fields >> c->uid[0] >> c->uid[1] >> c->uid[2]);
        else if (key == "Gid:")
            gids = bool(fields >> c->gid[0] >> c->gid[1] >> c->gid[2]);
        else if (key == "Groups:") {
            // A line with no ids still counts as found, since a process may have no supplementary
            // groups; the Uid and Gid lines need all three numbers.
            groups = true;
            for (gid_t g; fields >> g;)
                c->groups.push_back(g);
        }
    }
    return uids && gids && groups;
}

} // namespace

bool runsAsProcess() {
    uid_t ruid = 0, euid = 0, suid = 0;
    ::syscall(SYS_getresuid, &ruid, &euid, &suid);
    // Real, effective and saved ids of 0, 1000, 0 give false; 1000, 1000, 1000 give true.
    return euid == suid;
}

void takeProcessCredentials() {
    uid_t ruid = 0, euid = 0, suid = 0;
    ::syscall(SYS_getresuid, &ruid, &euid, &suid);
    if (euid == suid)
        return;
    Credentials process;
    if (!mainThreadCredentials(&process))
        fatal("a dispatch thread cannot read the process's credentials");
    // The user first: only with the saved user back may the thread change its groups.
    if (::syscall(SYS_setresuid, process.uid[0], process.uid[1], process.uid[2]) != 0 ||
        ::syscall(SYS_setgroups, process.groups.size(), process.groups.data()) != 0 ||
        ::syscall(SYS_setresgid, process.gid[0], process.gid[1], process.gid[2]) != 0)
        fatal("a dispatch thread cannot take the process's credentials");
}

} // namespace platform::dispatch::detail
