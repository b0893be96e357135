#pragma once

#include "platform/foundation/Error.h"

#include <string>

struct archive;

namespace platform::mediaservices {

// Streams files and folders into an open libarchive ZIP writer.
class ZipWriter {
public:
    explicit ZipWriter(archive* out) : out_(out) {}

    // `path` goes in under its last component; folders with what lies beneath them.
    bool add(const std::string& path, Error* error);

private:
    bool addTree(const std::string& path, const std::string& name, Error* error);
    bool addEntry(const std::string& path, const std::string& name, Error* error);
    bool copyFile(int fd, const std::string& path, Error* error);
    bool failed(const std::string& what, Error* error) const;

    archive* out_;
};

} // namespace platform::mediaservices
