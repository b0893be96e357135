#include "platform/users/UserDatabase.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"

#include <charconv>
#include <functional>
#include <sstream>

namespace platform::users {

static constexpr size_t kMaxDatabaseBytes = 1u << 20;

static std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        fields.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

// A decimal id of 32 bits; anything else makes the line unusable.
static std::optional<uint32_t> parseId(const std::string& text) {
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Calls visit with the fields of each usable line until it answers true.
static void scanFile(const char* devicePath, size_t minFields,
                     const std::function<bool(const std::vector<std::string>&)>& visit) {
    auto text = readFile(DevicePath(devicePath), kMaxDatabaseBytes);
    if (!text)
        return;
    std::stringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        auto fields = splitOn(line, ':');
        if (fields.size() >= minFields && visit(fields))
            return;
    }
}

static std::optional<Passwd> passwdFrom(const std::vector<std::string>& f) {
    auto uid = parseId(f[2]);
    auto gid = parseId(f[3]);
    if (!uid || !gid)
        return std::nullopt;
    return Passwd{f[0], *uid, *gid, f[4], f[5], f[6]};
}

static std::optional<Group> groupFrom(const std::vector<std::string>& f) {
    auto gid = parseId(f[2]);
    if (!gid)
        return std::nullopt;
    Group group{f[0], *gid, {}};
    if (f.size() > 3 && !f[3].empty())
        group.members = splitOn(f[3], ',');
    return group;
}

static std::optional<Passwd> findPasswd(const std::function<bool(const Passwd&)>& match) {
    std::optional<Passwd> found;
    scanFile(kPasswdPath, 7, [&](const std::vector<std::string>& fields) {
        auto entry = passwdFrom(fields);
        if (!entry || !match(*entry))
            return false;
        found = std::move(entry);
        return true;
    });
    return found;
}

static std::optional<Group> findGroup(const std::function<bool(const Group&)>& match) {
    std::optional<Group> found;
    scanFile(kGroupPath, 3, [&](const std::vector<std::string>& fields) {
        auto entry = groupFrom(fields);
        if (!entry || !match(*entry))
            return false;
        found = std::move(entry);
        return true;
    });
    return found;
}

std::optional<Passwd> getpwnam(const std::string& name) {
    return findPasswd([&](const Passwd& p) { return p.name == name; });
}

std::optional<Passwd> getpwuid(uid_t uid) {
    return findPasswd([&](const Passwd& p) { return p.uid == uid; });
}

std::optional<Group> getgrnam(const std::string& name) {
    return findGroup([&](const Group& g) { return g.name == name; });
}

std::optional<Group> getgrgid(gid_t gid) {
    return findGroup([&](const Group& g) { return g.gid == gid; });
}

} // namespace platform::users
