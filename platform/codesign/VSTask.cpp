#include "platform/codesign/VSTask.h"

#include "platform/codesign/CodeVerification.h"
#include "platform/tube/ProcessImages.h"

#include <climits>
#include <unistd.h>

struct VSTask {
    platform::codesign::CodeSigningIdentity identity;
    std::string executablePath;
};

using platform::tube::AuditToken;
using platform::tube::ProcessImages;

// The token's pid still runs the image the token was taken of: simkernel's image version
// where it tracks processes, else the start time the token holds in its place.
static bool sameImage(const AuditToken& token) {
    if (auto images = ProcessImages::current()) {
        ProcessImages::sync();
        uint32_t version = images->of(token.pid()).version;
        return version != 0 && version == token.pidVersion();
    }
    uint64_t start = AuditToken::startTimeOf(token.pid());
    return start != 0 && uint32_t(start) == token.pidVersion();
}

static std::string executablePathOf(pid_t pid) {
    char path[PATH_MAX] = {};
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

VSTaskRef VSTaskCreateWithAuditToken(const AuditToken& token) {
    if (token.pid() <= 0 || !sameImage(token))
        return nullptr;
    std::string path = executablePathOf(token.pid());
    auto identity = platform::codesign::verifyProcess(token.pid());
    // Checked again: the path and the signature are of the token's image only if it still runs.
    if (path.empty() || !identity || !sameImage(token))
        return nullptr;
    return std::make_shared<const VSTask>(VSTask{std::move(*identity), std::move(path)});
}

platform::Value VSTaskCopyValueForEntitlement(const VSTaskRef& task, const std::string& entitlement,
                                              platform::Error*) {
    return task ? task->identity.entitlement(entitlement) : platform::Value();
}

std::string VSTaskCopySigningIdentifier(const VSTaskRef& task) {
    return task ? task->identity.identifier : std::string();
}

std::string VSTaskCopyExecutablePath(const VSTaskRef& task) {
    return task ? task->executablePath : std::string();
}
