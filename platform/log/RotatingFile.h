#pragma once

#include "platform/foundation/Result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform::log {

// An append-only file that rotates when a line would take it past its size limit:
// "x.log" becomes "x.1", "x.1" becomes "x.2" ..., keeping at most fileCount rotated files.
// The folder is opened once, without following another user's links, and every later open,
// rename and removal is made inside it by name. Not thread-safe: its owner serializes the calls.
class RotatingFile {
public:
    static Result<std::unique_ptr<RotatingFile>> open(const std::string& path, int fileCount,
                                                      uint64_t sizeLimit);
    ~RotatingFile();
    RotatingFile(const RotatingFile&) = delete;
    RotatingFile& operator=(const RotatingFile&) = delete;

    // One write(2) of the whole line (rotating first when needed); false when it failed.
    bool append(std::string_view line);

    const std::string& path() const { return path_; }

    static std::string rotatedPath(const std::string& path, int n);

private:
    RotatingFile(std::string path, std::string name, int fileCount, uint64_t sizeLimit, int folder,
                 int fd);
    bool rotate();
    uint64_t currentSize() const;

    std::string path_;
    std::string name_;
    int fileCount_;
    uint64_t sizeLimit_;
    int folder_;
    int fd_;
};

} // namespace platform::log
