#include "platform/codesign/ProcessCode.h"

#include "platform/codesign/CodeSigningError.h"
#include "platform/codesign/CodeVerification.h"
#include "platform/codesign/PlatformKey.h"
#include "platform/foundation/FileDescriptor.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform::codesign {

namespace {

constexpr std::array<std::string_view, 3> kLoaderVariables = {
    "LD_PRELOAD=", "LD_LIBRARY_PATH=", "LD_AUDIT="};
// Where the system keeps its own libraries and the loader.
constexpr std::array<std::string_view, 6> kSystemLibraryFolders = {
    "/lib/", "/lib32/", "/lib64/", "/usr/lib/", "/usr/lib32/", "/usr/lib64/"};
// The kernel's own code in every process.
constexpr std::array<std::string_view, 2> kKernelMappings = {"[vdso]", "[vsyscall]"};

Error foreign(pid_t pid, const std::string& why) {
    return codesignError(CodeSigningErrorCode::ForeignCode,
                         "pid " + std::to_string(pid) + " " + why);
}

std::string procPath(pid_t pid, const char* entry) {
    return "/proc/" + std::to_string(pid) + "/" + entry;
}

Result<std::string> readProc(pid_t pid, const char* entry) {
    const std::string path = procPath(pid, entry);
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        return foreign(pid, "cannot be judged: " + path + ": " + std::strerror(errno));
    std::string text;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return foreign(pid, "cannot be judged: " + path + ": " + std::strerror(errno));
        if (n == 0)
            return text;
        text.append(buffer, size_t(n));
    }
}

Status judgeTracer(pid_t pid) {
    auto status = readProc(pid, "status");
    if (!status.ok())
        return status.error();
    const size_t at = status->find("\nTracerPid:");
    if (at == std::string::npos)
        return foreign(pid, "cannot be judged: no tracer line");
    const long tracer =
        std::strtol(status->c_str() + at + std::strlen("\nTracerPid:"), nullptr, 10);
    if (tracer != 0)
        return foreign(pid, "is traced by pid " + std::to_string(tracer));
    return {};
}

Status judgeEnvironment(pid_t pid) {
    auto environment = readProc(pid, "environ");
    if (!environment.ok())
        return environment.error();
    std::string_view rest = *environment;
    while (!rest.empty()) {
        const size_t end = rest.find('\0');
        const std::string entry(rest.substr(0, end));
        if (ProcessCode::isLoaderVariable(entry))
            return foreign(pid, "was started with " + entry.substr(0, entry.find('=')));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return {};
}

bool startsWithAny(std::string_view text, const auto& prefixes) {
    for (std::string_view prefix : prefixes)
        if (text.starts_with(prefix))
            return true;
    return false;
}

bool isAny(std::string_view text, const auto& names) {
    for (std::string_view name : names)
        if (text == name)
            return true;
    return false;
}

// One line of /proc/<pid>/maps: "start-end perms offset major:minor inode [path]".
struct Mapping {
    bool executable = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string path;
};

bool parseMapping(std::string_view line, Mapping& mapping) {
    std::string text(line);
    char perms[8] = {};
    unsigned major = 0, minor = 0;
    unsigned long long ino = 0;
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%*llx-%*llx %7s %*llx %x:%x %llu%n", perms, &major, &minor, &ino,
                    &consumed) != 4)
        return false;
    mapping.executable = std::strlen(perms) >= 3 && perms[2] == 'x';
    mapping.dev = ::makedev(major, minor);
    mapping.ino = ino_t(ino);
    std::string_view path = std::string_view(text).substr(size_t(consumed));
    while (!path.empty() && path.front() == ' ')
        path.remove_prefix(1);
    mapping.path = std::string(path);
    return true;
}

bool isSystemLibrary(const std::string& path, const struct stat& st) {
    return startsWithAny(path, kSystemLibraryFolders) && st.st_uid == 0 &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

bool ProcessCode::isLoaderVariable(const std::string& entry) {
    for (std::string_view name : kLoaderVariables)
        if (entry.starts_with(name) && entry.size() > name.size())
            return true;
    return false;
}

Result<std::shared_ptr<ProcessCode>> ProcessCode::judge(pid_t pid, const struct stat& executable) {
    std::shared_ptr<ProcessCode> code(new ProcessCode(pid, {executable.st_dev, executable.st_ino}));
    PLATFORM_TRY(judgeEnvironment(pid));
    PLATFORM_TRY(code->recheck());
    return code;
}

Status ProcessCode::recheck() const {
    PLATFORM_TRY(judgeTracer(pid_));
    return judgeMappings();
}

Status ProcessCode::judgeMappings() const {
    auto maps = readProc(pid_, "maps");
    if (!maps.ok())
        return maps.error();
    std::string_view rest = *maps;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        Mapping mapping;
        if (line.empty())
            continue;
        if (!parseMapping(line, mapping))
            return foreign(pid_, "cannot be judged: a mapping reads \"" + std::string(line) + "\"");
        if (!mapping.executable || isAny(mapping.path, kKernelMappings))
            continue;
        PLATFORM_TRY(judgeFile({mapping.dev, mapping.ino}, mapping.path));
    }
    return {};
}

// The file behind a mapping, opened by the path the kernel shows and taken only when it is
// the very file mapped.
Status ProcessCode::judgeFile(const FileId& file, const std::string& path) const {
    if (file == executable_)
        return {};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (allowed_.count(file))
            return {};
    }
    if (file.second == 0 || !path.starts_with("/"))
        return foreign(pid_, "runs code that is no file's: " + (path.empty() ? "anonymous" : path));
    FileDescriptor opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st {};
    if (!opened.valid() || ::fstat(opened.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_dev != file.first || st.st_ino != file.second)
        return foreign(pid_, "runs code from a file no longer at its path: " + path);
    if (!isSystemLibrary(path, st)) {
        auto key = platformPublicKey();
        if (!key.ok())
            return key.error();
        if (!verifyExecutableFd(opened.get(), *key).ok())
            return foreign(pid_, "runs code from an unsigned file: " + path);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    allowed_.insert(file);
    return {};
}

} // namespace platform::codesign
