#include "platform/tube/AuditToken.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace platform::tube {

Data AuditToken::toData() const {
    Data out;
    out.reserve(kBytes);
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(w >> (8 * i)));
    return out;
}

std::optional<AuditToken> AuditToken::fromData(const Data& data) {
    if (data.size() != kBytes)
        return std::nullopt;
    AuditToken t;
    for (size_t w = 0; w < 8; ++w)
        for (size_t i = 0; i < 4; ++i)
            t.words[w] |= uint32_t(data[w * 4 + i]) << (8 * i);
    return t;
}

static std::string procFile(pid_t pid, const char* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// "Uid:\t<real>\t<effective>..." and the same for "Gid:".
static std::optional<uint32_t> realId(const std::string& status, const char* key) {
    size_t at = status.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    std::istringstream line(status.substr(at + std::char_traits<char>::length(key)));
    uint32_t v;
    if (!(line >> v))
        return std::nullopt;
    return v;
}

// Field 22 of /proc/<pid>/stat; the command name (field 2) may hold spaces and parentheses.
static uint32_t startTime(pid_t pid) {
    std::string stat = procFile(pid, "stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(stat.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && rest >> field; ++i)
        if (i == 22)
            return uint32_t(std::strtoull(field.c_str(), nullptr, 10));
    return 0;
}

AuditToken AuditToken::forProcess(pid_t pid, uid_t euid, gid_t egid) {
    AuditToken t;
    std::string status = procFile(pid, "status");
    std::string loginuid = procFile(pid, "loginuid");
    t.words[kAuid] =
        loginuid.empty() ? 0xFFFFFFFFu : uint32_t(std::strtoul(loginuid.c_str(), nullptr, 10));
    t.words[kEuid] = euid;
    t.words[kEgid] = egid;
    t.words[kRuid] = realId(status, "Uid:").value_or(euid);
    t.words[kRgid] = realId(status, "Gid:").value_or(egid);
    t.words[kPid] = uint32_t(pid);
    pid_t sid = ::getsid(pid);
    t.words[kAsid] = sid < 0 ? 0 : uint32_t(sid);
    t.words[kPidVersion] = startTime(pid);
    return t;
}

} // namespace platform::tube
