#pragma once

#include <string>
#include <string_view>

namespace platform::fs {

// A file URL: a host path, or none (a look-up that found nothing). A URL made for a directory
// remembers that, as listings mark their entries.
class FileURL {
public:
    FileURL() = default;
    static FileURL fileURLWithPath(std::string path, bool isDirectory = false);

    bool isNull() const { return null_; }
    explicit operator bool() const { return !null_; }
    // The file-system representation; empty for a null URL.
    const std::string& path() const { return path_; }
    bool hasDirectoryPath() const { return isDirectory_; }

    // Both of a null URL are null.
    FileURL URLByAppendingPathComponent(std::string_view component, bool isDirectory = false) const;
    FileURL URLByDeletingLastPathComponent() const;
    std::string lastPathComponent() const;

    // The same path names the same item, whether or not it was marked as a directory.
    bool operator==(const FileURL& other) const {
        return null_ == other.null_ && path_ == other.path_;
    }

private:
    std::string path_;
    bool isDirectory_ = false;
    bool null_ = true;
};

} // namespace platform::fs
