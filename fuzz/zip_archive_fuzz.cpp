#include "platform/mediaservices/JTRZipArchive.h"

#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

using platform::mediaservices::JTRZipArchive;

namespace {

// Only the archive and "dest" may exist beside the destination afterwards.
bool onlyArchiveAndDestination(const std::string& base) {
    DIR* dir = opendir(base.c_str());
    if (!dir)
        return false;
    bool only = true;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != ".." && name != "dest" && name != "in.zip")
            only = false;
    }
    closedir(dir);
    return only;
}

// Our archives hold folders and regular files; nothing else may come out of one.
bool onlyFoldersAndFiles(const std::string& dest) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dest, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st;
        if (lstat(it->path().c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
            return false;
    }
    return !ec;
}

} // namespace

// The input is an archive file as a backup folder could hold it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string base =
        (std::filesystem::temp_directory_path() / "zip-archive-fuzz-XXXXXX").string();
    if (!mkdtemp(base.data()))
        std::abort();
    std::ofstream(base + "/in.zip", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    if (auto archive = JTRZipArchive::initWithContentsOfFile(base + "/in.zip")) {
        platform::Error error;
        archive->decompressToPath(base + "/dest", &error);
        if (!onlyArchiveAndDestination(base) || !onlyFoldersAndFiles(base + "/dest"))
            std::abort();
    }
    std::filesystem::remove_all(base);
    return 0;
}
