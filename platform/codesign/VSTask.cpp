#include "platform/codesign/VSTask.h"

#include "platform/codesign/CodeVerification.h"
#include "platform/codesign/PlatformKey.h"
#include "platform/codesign/ProcessCode.h"
#include "platform/tube/ProcessExecutable.h"
#include "platform/tube/ProcessImages.h"

#include <sys/stat.h>

struct VSTask {
    platform::codesign::CodeSigningIdentity identity;
    std::string executablePath;
};

using platform::tube::AuditToken;
using platform::tube::ProcessExecutable;
using platform::tube::ProcessImages;

// The token's pid still runs the image the token was taken of: simkernel's image version
// where it tracks processes, else the start time the token holds in its place.
static bool sameImage(const AuditToken& token, const ProcessImages* images) {
    if (images) {
        ProcessImages::sync();
        uint32_t version = images->of(token.pid()).version;
        return version != 0 && version == token.pidVersion();
    }
    uint64_t start = AuditToken::startTimeOf(token.pid());
    return start != 0 && uint32_t(start) == token.pidVersion();
}

VSTaskRef VSTaskCreateWithAuditToken(const AuditToken& token) {
    auto images = ProcessImages::current();
    if (token.pid() <= 0 || !sameImage(token, images.get()))
        return nullptr;
    // One open file, bound to the token's image, gives both the path and the signature.
    auto file = ProcessExecutable::open(token.pid(), token.pidVersion(), images.get());
    if (!file.ok())
        return nullptr;
    std::string path = ProcessExecutable::pathOf(token.pid(), *file);
    auto key = platform::codesign::platformPublicKey();
    if (path.empty() || !key.ok())
        return nullptr;
    auto identity = platform::codesign::verifyExecutableFd(file->get(), *key);
    if (!identity)
        return nullptr;
    // The signature speaks for the process only while it runs nothing else.
    struct stat st {};
    if (::fstat(file->get(), &st) != 0 ||
        !platform::codesign::ProcessCode::judge(token.pid(), st).ok())
        return nullptr;
    // Checked again: a pid reused meanwhile is not the token's process.
    if (!sameImage(token, images.get()))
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
