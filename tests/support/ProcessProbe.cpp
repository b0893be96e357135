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

int threadCount(pid_t pid) {
    std::string status = procFile(pid, "status");
    size_t at = status.find("Threads:");
    return at == std::string::npos ? -1 : std::stoi(status.substr(at + 8));
}

std::size_t openDescriptors(pid_t pid) {
    std::error_code ec;
    std::filesystem::directory_iterator entries("/proc/" + std::to_string(pid) + "/fd", ec);
    return ec ? 0 : std::size_t(std::distance(begin(entries), end(entries)));
}

void letOthersThrough(const std::string& path) {
    for (std::filesystem::path p = path; p != p.root_path(); p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && !(st.st_mode & S_IXOTH))
            ::chmod(p.c_str(), (st.st_mode & 07777) | S_IXGRP | S_IXOTH);
    }
}

} // namespace testsupport
