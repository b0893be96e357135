/*
 * Reads another process's processor time, memory, threads and descriptors from its /proc entries
 * as text, afresh at each call. A file that cannot be opened reads as an empty string, so a
 * process already gone when asked gives 0, -1 or "(gone)" instead of an error. The remaining
 * functions count lines in a client's output and open directories to other users.
 */
#include "tests/support/ProcessProbe.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

namespace testsupport {

static std::string procFile(pid_t pid, const char* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

long cpuTicks(pid_t pid) {
    std::string text = procFile(pid, "stat");
    // The command name may itself hold spaces and parentheses, as in "42 (a) b) S 1", so only the
    // last one ends it.
    size_t end = text.rfind(')');
    if (end == std::string::npos)
        return 0;
    // After the command's closing parenthesis: field 3 (state) onwards; utime and stime are
    // fields 14 and 15.
    std::istringstream rest(text.substr(end + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::stol(field);
    return ticks;
}

long statusField(pid_t pid, const std::string& field) {
    std::istringstream in(procFile(pid, "status"));
    // The colon keeps a name from matching a longer one that starts with it, and stol skips the
    // tab before the number and stops at " kB".
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

int threadCount(pid_t pid) {
    return int(statusField(pid, "Threads"));
}

std::size_t openDescriptors(pid_t pid) {
    std::error_code ec;
    std::filesystem::directory_iterator entries("/proc/" + std::to_string(pid) + "/fd", ec);
    // Zero also stands for a directory that could not be opened.
    return ec ? 0 : std::size_t(std::distance(begin(entries), end(entries)));
}

std::string threadStates(pid_t pid) {
    std::string out;
    std::error_code ec;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        const std::string tid = task.path().filename();
        const std::string stat = readText(task.path() / "stat");
        const size_t end = stat.rfind(')');
        // A thread can end between the listing and this read; its empty stat then gives '?'.
        const char state = end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : '?';
        out += tid + " " + state + " " + readText(task.path() / "wchan") + "\n";
    }
    return out.empty() ? "(gone)\n" : out;
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t linesStartingWith(const std::string& text, const std::string& prefix) {
    std::size_t n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        n += line.rfind(prefix, 0) == 0;
    return n;
}

void letOthersThrough(const std::string& path) {
    // Ends at "/" for an absolute path and at the empty path for a relative one.
    for (std::filesystem::path p = path; p != p.root_path(); p = p.parent_path()) {
        struct stat st {};
        // A directory of mode 0700 becomes 0711; the group bit is added because group members are
        // not judged by the bits for others.
        if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && !(st.st_mode & S_IXOTH))
            ::chmod(p.c_str(), (st.st_mode & 07777) | S_IXGRP | S_IXOTH);
    }
}

} // namespace testsupport
