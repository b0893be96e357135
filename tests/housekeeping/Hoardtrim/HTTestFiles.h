#pragma once

// Small trees of real bytes (sparse files allocate nothing) for the walk and removal tests.
#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hoardtrimtest {

inline void writeBytes(const std::string& path, size_t bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> chunk(bytes, 'x');
    if (fd >= 0) {
        [[maybe_unused]] ssize_t written = ::write(fd, chunk.data(), chunk.size());
        ::close(fd);
    }
}

// Files of 4096 bytes (the last one shorter) making up bytes, in a directory made for them.
inline void fillCaches(const std::string& caches, size_t bytes) {
    std::filesystem::create_directories(caches);
    constexpr size_t kFileBytes = 4096;
    for (size_t n = 0; n * kFileBytes < bytes; ++n)
        writeBytes(caches + "/file-" + std::to_string(n),
                   std::min(kFileBytes, bytes - n * kFileBytes));
}

// What the walk counts for one file.
inline uint64_t allocated(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? uint64_t(st.st_blocks) * 512 : 0;
}

inline size_t entriesIn(const std::string& directory) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory))
        ++n;
    return n;
}

} // namespace hoardtrimtest
