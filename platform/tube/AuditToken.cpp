/*
 * Builds a process's audit token from the credentials it is given, /proc and getsid, and converts
 * tokens to and from their 32-byte form. Missing facts get fallback values, so building a token
 * does not fail.
 */
#include "platform/tube/AuditToken.h"
#include "platform/foundation/AtomicFile.h"

#include "platform/tube/PidTable.h"
#include "platform/tube/ProcessImages.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace platform::tube {

Data AuditToken::toData() const {
    Data out;
    out.reserve(kBytes);
    // Lowest byte first whatever the host's order: 0x01020304 is written as 04 03 02 01.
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
    auto read = readFile("/proc/" + std::to_string(pid) + "/" + name);
    return read.ok() ? *read : std::string();
}

// "Uid:\t<real>\t<effective>..." and the same for "Gid:".
static std::optional<uint32_t> realId(const std::string& status, const char* key) {
    size_t at = status.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    std::istringstream line(status.substr(at + std::char_traits<char>::length(key)));
    uint32_t v;
    // Reading skips the tab and stops after the first number, which is the real id; the effective
    // id follows it.
    if (!(line >> v))
        return std::nullopt;
    return v;
}

uint64_t AuditToken::startTimeOf(pid_t pid) {
    return PidTable::processStartTime(pid);
}

AuditToken AuditToken::forProcess(pid_t pid, uid_t euid, gid_t egid,
                                  const ProcessImages* images) {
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
    // getsid answers -1 on failure, which is stored as 0.
    t.words[kAsid] = sid < 0 ? 0 : uint32_t(sid);
    // The cast keeps the low 32 bits of the start time.
    t.words[kPidVersion] = images ? images->of(pid).version : uint32_t(startTimeOf(pid));
    return t;
}

} // namespace platform::tube
