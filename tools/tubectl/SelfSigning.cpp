#include "tools/tubectl/SelfSigning.h"

#include "platform/codesign/CodeSigning.h"
#include "platform/codesign/PlatformKey.h"
#include "platform/codesign/SignTool.h"
#include "platform/foundation/PropertyList.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace platform::tubectl {

static Error signingError(const std::string& what) {
    return Error::withDescription("TubectlErrorDomain", 2, what);
}

static Error posixError(const std::string& what) {
    int err = errno;
    return Error::posix(err, what + ": " + std::strerror(err));
}

bool SelfSigning::isOption(const std::string& name) {
    return name == "--entitlement" || name == "--entitlements" || name == "--identifier" ||
           name == "--key";
}

static Status mergeEntitlementsFile(const std::string& path, Dictionary& into) {
    auto plist = readPropertyListFile(path);
    if (!plist.ok())
        return plist.error();
    if (!plist->isDictionary())
        return signingError(path + ": entitlements must be a dictionary");
    for (const auto& [name, value] : plist->asDictionary())
        into[name] = value;
    return {};
}

Status SelfSigning::addOption(const std::string& name, const std::string& value) {
    requested_ = true;
    if (name == "--identifier") {
        identifier_ = value;
        return {};
    }
    if (name == "--key") {
        keyPath_ = value;
        return {};
    }
    if (name == "--entitlements")
        return mergeEntitlementsFile(value, entitlements_);
    auto entry = codesign::parseEntitlementArgument(value);
    if (!entry.ok())
        return entry.error();
    entitlements_[entry->first] = entry->second;
    return {};
}

// A private directory, so the copy's name cannot be taken over between the steps.
static Result<std::string> makeScratchDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tubectl-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return posixError("mkdtemp " + pattern);
    return pattern;
}

static Status copySelf(const std::string& to) {
    int in = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return posixError("open /proc/self/exe");
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    if (out < 0) {
        Error e = posixError("create " + to);
        ::close(in);
        return e;
    }
    Status result;
    while (true) {
        ssize_t n = ::sendfile(out, in, nullptr, 1 << 20);
        if (n == 0)
            break;
        if (n < 0) {
            result = posixError("copy to " + to);
            break;
        }
    }
    ::close(in);
    if (::close(out) < 0 && result.ok())
        result = posixError("close " + to);
    return result;
}

// The signed copy, opened and already unlinked.
static Result<int> signedCopy(const codesign::CodeSigningIdentity& identity,
                              const codesign::PrivateKey& key) {
    auto dir = makeScratchDirectory();
    if (!dir.ok())
        return dir.error();
    std::string path = *dir + "/tubectl";
    Status made = copySelf(path);
    if (made.ok())
        made = codesign::signExecutable(path, identity, key);
    int fd = made.ok() ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (made.ok() && fd < 0)
        made = posixError("open " + path);
    ::unlink(path.c_str());
    ::rmdir(dir->c_str());
    if (!made.ok())
        return made.error();
    return fd;
}

Status SelfSigning::execSignedCopy(const std::vector<std::string>& argv) const {
    if (::geteuid() != 0)
        return signingError("signing a copy of tubectl needs root");
    auto key = codesign::platformPrivateKey(keyPath_);
    if (!key.ok())
        return signingError("no platform key: " + key.error().localizedDescription());
    auto fd = signedCopy({identifier_, entitlements_}, *key);
    if (!fd.ok())
        return fd.error();
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    for (auto& a : args)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    ::fexecve(*fd, pointers.data(), environ);
    Error e = posixError("execute the signed copy");
    ::close(*fd);
    return e;
}

} // namespace platform::tubectl
