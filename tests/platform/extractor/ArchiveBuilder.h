#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Builds tar (pax) and zip archives in memory with libarchive's writer, hostile ones included.
class ArchiveBuilder {
public:
    enum class Format { Tar, Zip };

    struct Entry {
        std::string path;
        mode_t type = 0100000; // AE_IFREG
        mode_t perm = 0644;
        std::string content;
        std::string symlink;  // target of a symbolic link
        std::string hardlink; // target of a hard link
        std::string xattrName, xattrValue;
        dev_t rdev = 0;
    };

    static Entry file(std::string path, std::string content, mode_t perm = 0644);
    static Entry dir(std::string path);
    static Entry symlink(std::string path, std::string target);
    static Entry hardlink(std::string path, std::string target);

    explicit ArchiveBuilder(Format format) : format_(format) {}
    ArchiveBuilder& add(Entry entry);
    // The archive ends with its last record: no padding after it.
    std::vector<uint8_t> build() const;

private:
    Format format_;
    std::vector<Entry> entries_;
};
