/*
 * Describes a process and its descendants from /proc and stores the text under a numbered name.
 * write() fills a temporary file with text(), which walks familyOf and adds a stat line for each
 * thread found. Nothing is paused meanwhile, so a thread that ends during the walk may be missing.
 */
#include "platform/crashreport/StackshotReport.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/ReadWrite.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::crashreport {

namespace {

std::string directory() {
    return DevicePath(kStackshotDirectory);
}

std::string reportPath(const std::string& kind, pid_t pid, unsigned n) {
    return directory() + "/" + kind + "-" + std::to_string(pid) + "-" + std::to_string(n) +
           ".stackshot";
}

// Keeps names that are a positive number from end to end: "123" counts, "self", "." and "12a" do
// not. A directory that cannot be opened, such as that of an ended process, gives an empty list.
std::vector<pid_t> numericEntries(const std::string& path) {
    std::vector<pid_t> out;
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return out;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        long value = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == 0 && value > 0)
            out.push_back(pid_t(value));
    }
    ::closedir(dir);
    return out;
}

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The parent pid from a stat line: the field after the ")" that ends the name.
pid_t parentOf(pid_t pid) {
    std::string stat = firstLine("/proc/" + std::to_string(pid) + "/stat");
    // The name may itself contain spaces and parentheses, so the last ")" is the one that counts:
    // "7 (a) b) S 3" yields state S and parent 3.
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    char state = 0;
    int ppid = 0;
    return std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 ? ppid : 0;
}

// The process and its descendants, parents first.
std::vector<pid_t> familyOf(pid_t pid) {
    std::vector<pid_t> all = numericEntries("/proc");
    std::vector<pid_t> family{pid};
    // The list grows while it is walked, so it needs an index; push_back could invalidate an
    // iterator. If 10 started 11 and 11 started 12, it becomes 10, 11, 12.
    for (size_t i = 0; i < family.size(); ++i)
        for (pid_t candidate : all)
            if (parentOf(candidate) == family[i])
                family.push_back(candidate);
    return family;
}

void appendTasks(std::ostringstream& out, pid_t pid) {
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (pid_t tid : numericEntries(tasks)) {
        std::string line = firstLine(tasks + "/" + std::to_string(tid) + "/stat");
        if (!line.empty())
            out << line << "\n";
    }
}

} // namespace

StackshotReport::StackshotReport(std::string kind, std::string reason, uint64_t code, pid_t pid)
    : kind_(std::move(kind)), reason_(std::move(reason)), code_(code), pid_(pid) {}

std::string StackshotReport::text() const {
    std::ostringstream out;
    char code[24];
    std::snprintf(code, sizeof code, "0x%llx", static_cast<unsigned long long>(code_));
    out << "Reason: " << reason_ << "\n"
        << "Exception Code: " << code << "\n"
        << "Pid: " << pid_ << "\n"
        << "Tasks:\n";
    for (pid_t member : familyOf(pid_))
        appendTasks(out, member);
    return out.str();
}

// The text goes to a private file first; link() then names it whole, failing rather than
// replacing when another report took the same number.
std::string StackshotReport::write() const {
    ::mkdir(DevicePath("/private/var/logs").c_str(), 0755);
    ::mkdir(directory().c_str(), 0755);
    // Placed in the reports' own directory because link() cannot cross file systems. mkstemp then
    // replaces the X's in this string with the real name.
    std::string temporary = directory() + "/.stackshot-XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return {};
    bool written = writeAll(fd, text());
    ::close(fd);
    std::string named;
    // Starts behind the existing reports: with 1 and 2 present it tries 3, and moves to 4 if
    // another writer got there first. After a failed write the loop does not run and the name
    // stays empty.
    for (unsigned n = reportsOf(kind_, pid_).size() + 1; written; ++n) {
        std::string path = reportPath(kind_, pid_, n);
        if (::link(temporary.c_str(), path.c_str()) == 0) {
            named = path;
            break;
        }
        if (errno != EEXIST)
            break;
    }
    ::unlink(temporary.c_str());
    return named;
}

std::vector<std::string> StackshotReport::reportsOf(const std::string& kind, pid_t pid) {
    std::vector<std::string> reports;
    struct stat st;
    // Stops at the first gap, so 1, 2 and 4 give two reports. lstat also counts a dangling
    // symbolic link as taken, just as link() refuses such a name.
    for (unsigned n = 1; ::lstat(reportPath(kind, pid, n).c_str(), &st) == 0; ++n)
        reports.push_back(reportPath(kind, pid, n));
    return reports;
}

} // namespace platform::crashreport
