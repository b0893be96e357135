#include "platform/users/UserDatabase.h"

#include "platform/foundation/DevicePath.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <grp.h>
#include <memory>
#include <pwd.h>

namespace platform::users {

// glibc's readers ask for a bigger buffer (ERANGE) when an entry does not fit; one entry of
// more than a megabyte is not a database we read on.
static constexpr size_t kFirstBufferBytes = 1024;
static constexpr size_t kMaxEntryBytes = 1u << 20;

template <typename Entry>
using EntryReader = int (*)(FILE*, Entry*, char*, size_t, Entry**);

// Calls take with each entry of the device's file until it answers true. glibc's reader
// skips comments and lines it cannot parse.
template <typename Entry>
static void scanFile(const char* devicePath, EntryReader<Entry> read,
                     const std::function<bool(const Entry&)>& take) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(DevicePath(devicePath).c_str(), "re"),
                                               std::fclose);
    if (!file)
        return;
    std::vector<char> buffer(kFirstBufferBytes);
    while (true) {
        Entry entry;
        Entry* result = nullptr;
        int error = read(file.get(), &entry, buffer.data(), buffer.size(), &result);
        if (error == ERANGE && buffer.size() < kMaxEntryBytes) {
            buffer.resize(buffer.size() * 2); // the reader went back to the entry's start
            continue;
        }
        if (error != 0 || !result || take(*result))
            return;
    }
}

static Passwd passwdFrom(const passwd& p) {
    return Passwd{p.pw_name, p.pw_uid, p.pw_gid, p.pw_gecos, p.pw_dir, p.pw_shell};
}

static Group groupFrom(const group& g) {
    Group entry{g.gr_name, g.gr_gid, {}};
    for (char** member = g.gr_mem; member && *member; ++member)
        entry.members.emplace_back(*member);
    return entry;
}

static std::optional<Passwd> findPasswd(const std::function<bool(const passwd&)>& match) {
    std::optional<Passwd> found;
    scanFile<passwd>(kPasswdPath, ::fgetpwent_r, [&](const passwd& entry) {
        if (!match(entry))
            return false;
        found = passwdFrom(entry);
        return true;
    });
    return found;
}

static std::optional<Group> findGroup(const std::function<bool(const group&)>& match) {
    std::optional<Group> found;
    scanFile<group>(kGroupPath, ::fgetgrent_r, [&](const group& entry) {
        if (!match(entry))
            return false;
        found = groupFrom(entry);
        return true;
    });
    return found;
}

std::optional<Passwd> getpwnam(const std::string& name) {
    return findPasswd([&](const passwd& p) { return name == p.pw_name; });
}

std::optional<Passwd> getpwuid(uid_t uid) {
    return findPasswd([&](const passwd& p) { return p.pw_uid == uid; });
}

std::optional<Group> getgrnam(const std::string& name) {
    return findGroup([&](const group& g) { return name == g.gr_name; });
}

std::optional<Group> getgrgid(gid_t gid) {
    return findGroup([&](const group& g) { return g.gr_gid == gid; });
}

} // namespace platform::users
