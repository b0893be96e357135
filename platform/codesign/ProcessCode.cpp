#include "platform/codesign/ProcessCode.h"

#include "platform/codesign/CodeSigningError.h"
#include "platform/codesign/CodeVerification.h"
#include "platform/codesign/PlatformKey.h"
#include "platform/foundation/FileDescriptor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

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

std::string procPath(pid_t pid, const std::string& entry) {
    return "/proc/" + std::to_string(pid) + "/" + entry;
}

Result<std::string> readProc(pid_t pid, const std::string& entry) {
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

// The process's threads: a tracer of any one of them may write the whole address space.
Result<std::vector<std::string>> threadsOf(pid_t pid) {
    const std::string path = procPath(pid, "task");
    std::unique_ptr<DIR, int (*)(DIR*)> tasks(::opendir(path.c_str()), ::closedir);
    if (!tasks)
        return foreign(pid, "cannot be judged: " + path + ": " + std::strerror(errno));
    std::vector<std::string> threads;
    while (const dirent* entry = ::readdir(tasks.get()))
        if (entry->d_name[0] != '.')
            threads.push_back(entry->d_name);
    return threads;
}

// A number after "\n<name>:" in a status file; -1 when it has none.
long statusField(const std::string& status, const char* name) {
    const std::string key = std::string("\n") + name + ":";
    const size_t at = status.find(key);
    return at == std::string::npos ? -1
                                   : std::strtol(status.c_str() + at + key.size(), nullptr, 10);
}

// What one thread's status shows: its tracer, and the size of the process's code (its
// executable's and every other executable mapping's, in KiB; -1 when not shown).
struct ThreadStatus {
    long tracer = 0;
    long codeKiB = -1;
};

ThreadStatus parseStatus(const std::string& status) {
    ThreadStatus out;
    out.tracer = statusField(status, "TracerPid");
    const long executable = statusField(status, "VmExe"), libraries = statusField(status, "VmLib");
    if (executable >= 0 && libraries >= 0)
        out.codeKiB = executable + libraries;
    return out;
}

Result<ThreadStatus> judgedStatus(pid_t pid, const std::string& status) {
    ThreadStatus out = parseStatus(status);
    if (out.tracer < 0)
        return foreign(pid, "cannot be judged: no tracer line");
    return out;
}

Result<ThreadStatus> threadStatus(pid_t pid, const std::string& entry) {
    auto status = readProc(pid, entry);
    if (!status.ok())
        return status.error();
    return judgedStatus(pid, *status);
}

// The main thread's status through the descriptor opened when the process was first judged:
// it stays the process's across an exec and reads nothing once the process has ended, so a
// reused pid is never read for it.
Result<ThreadStatus> heldStatus(pid_t pid, int fd) {
    std::string text;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::pread(fd, buffer, sizeof buffer, off_t(text.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return foreign(pid, "cannot be judged: " + procPath(pid, "status") + ": " +
                                    std::strerror(errno));
        if (n == 0)
            return judgedStatus(pid, text);
        text.append(buffer, size_t(n));
        // The kernel makes the whole file in one go and hands out as much as asked: a read
        // that leaves room in the buffer has reached the end, and a second read would only say so.
        if (size_t(n) < sizeof buffer)
            return judgedStatus(pid, text);
    }
}

Error traced(pid_t pid, long tracer) {
    return foreign(pid, "is traced by pid " + std::to_string(tracer));
}

Status judgeEveryThread(pid_t pid) {
    auto threads = threadsOf(pid);
    if (!threads.ok())
        return threads.error();
    for (const std::string& thread : *threads) {
        const std::string entry = "task/" + thread + "/status";
        auto status = threadStatus(pid, entry);
        // A thread that ended meanwhile has nothing left to trace; the process's end is seen
        // through its main thread.
        if (!status.ok() && thread != std::to_string(pid))
            continue;
        if (!status.ok())
            return status.error();
        if (status->tracer != 0)
            return traced(pid, status->tracer);
    }
    return {};
}

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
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

// The next field of a line, the spaces before it skipped.
std::string_view nextField(std::string_view& rest) {
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    const size_t end = std::min(rest.find(' '), rest.size());
    std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end);
    return field;
}

bool parseNumber(std::string_view text, int base, unsigned long long& value) {
    const auto* end = text.data() + text.size();
    auto parsed = std::from_chars(text.data(), end, value, base);
    return !text.empty() && parsed.ec == std::errc() && parsed.ptr == end;
}

bool parseMapping(std::string_view line, Mapping& mapping) {
    std::string_view rest = line;
    nextField(rest); // the address range
    const std::string_view perms = nextField(rest);
    nextField(rest); // the offset
    const std::string_view device = nextField(rest);
    const std::string_view inode = nextField(rest);
    const size_t colon = device.find(':');
    unsigned long long major = 0, minor = 0, ino = 0;
    if (perms.size() < 3 || colon == std::string_view::npos ||
        !parseNumber(device.substr(0, colon), 16, major) ||
        !parseNumber(device.substr(colon + 1), 16, minor) || !parseNumber(inode, 10, ino))
        return false;
    mapping.executable = perms[2] == 'x';
    mapping.dev = ::makedev(unsigned(major), unsigned(minor));
    mapping.ino = ino_t(ino);
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    mapping.path = std::string(rest);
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
    const std::string status = procPath(pid, "status");
    FileDescriptor statusFile(::open(status.c_str(), O_RDONLY | O_CLOEXEC));
    if (!statusFile.valid())
        return foreign(pid, "cannot be judged: " + status + ": " + std::strerror(errno));
    std::shared_ptr<ProcessCode> code(
        new ProcessCode(pid, {executable.st_dev, executable.st_ino}, std::move(statusFile)));
    PLATFORM_TRY(judgeEnvironment(pid));
    PLATFORM_TRY(code->judgeFully());
    return code;
}

// The main thread's size of code is read before the mappings it stands for: code mapped in
// between shows as a change next time.
Status ProcessCode::judgeFully() const {
    auto main = heldStatus(pid_, status_.get());
    if (!main.ok())
        return main.error();
    PLATFORM_TRY(judgeEveryThread(pid_));
    PLATFORM_TRY(judgeMappings());
    codeKiB_.store(main->codeKiB);
    fullyJudgedNs_.store(nowNs());
    return {};
}

Status ProcessCode::recheck() const {
    if (nowNs() - fullyJudgedNs_.load() >= kEveryThreadIntervalNs)
        return judgeFully();
    auto main = heldStatus(pid_, status_.get());
    if (!main.ok())
        return main.error();
    if (main->tracer != 0)
        return traced(pid_, main->tracer);
    if (main->codeKiB < 0 || main->codeKiB != codeKiB_.load()) {
        PLATFORM_TRY(judgeMappings());
        codeKiB_.store(main->codeKiB);
    }
    return {};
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
