/*
 * Keeps one temporary file per process: xoFuzzPath creates it on the first call, and
 * writeXOFuzzFile empties and refills it, so a target writes its input first and then opens the
 * path.
 */
#pragma once

// The fuzzer's bytes as a file, since the XO readers read descriptors and paths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

inline const std::string& xoFuzzPath() {
    static const std::string path = [] {
        std::string name = (std::filesystem::temp_directory_path() / "xo_fuzz.XXXXXX").string();
        int fd = ::mkstemp(name.data());
        if (fd >= 0)
            ::close(fd);
        return name;
    }();
    return path;
}

inline bool writeXOFuzzFile(const uint8_t* data, size_t size) {
    int fd = ::open(xoFuzzPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop resumes at done.
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
    return done == size;
}
