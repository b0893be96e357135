#include "platform/mediaservices/ZipWriter.h"

#include "platform/mediaservices/JTRZipArchive.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::mediaservices {

namespace fs = std::filesystem;

namespace {

constexpr size_t kCopyBlock = 256 * 1024;

Error zipError(JTRZipArchiveError code, const std::string& description) {
    return Error::withDescription(kJTRZipArchiveErrorDomain, int64_t(code), description);
}

} // namespace

bool ZipWriter::failed(const std::string& what, Error* error) const {
    const char* why = archive_error_string(out_);
    setError(error, zipError(JTRZipArchiveError::WriteFailed,
                             what + (why ? ": " + std::string(why) : "")));
    return false;
}

bool ZipWriter::add(const std::string& path, Error* error) {
    fs::path p = fs::path(path).lexically_normal();
    std::string name =
        p.has_filename() ? p.filename().string() : p.parent_path().filename().string();
    if (name.empty() || name == "..") {
        setError(error,
                 zipError(JTRZipArchiveError::ReadFailed, "no name to store " + path + " under"));
        return false;
    }
    return addTree(path, name, error);
}

bool ZipWriter::addTree(const std::string& path, const std::string& name, Error* error) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        setError(error, zipError(JTRZipArchiveError::ReadFailed, "cannot read " + path));
        return false;
    }
    if (!S_ISDIR(st.st_mode))
        return !S_ISREG(st.st_mode) || addEntry(path, name, error);
    if (!addEntry(path, name, error))
        return false;
    // Sorted, so the same folder always gives the same archive.
    std::vector<std::string> children;
    std::error_code ec;
    for (const auto& child : fs::directory_iterator(path, ec))
        children.push_back(child.path().filename().string());
    if (ec) {
        setError(error, zipError(JTRZipArchiveError::ReadFailed, "cannot list " + path));
        return false;
    }
    std::sort(children.begin(), children.end());
    for (const auto& child : children)
        if (!addTree(path + "/" + child, name + "/" + child, error))
            return false;
    return true;
}

bool ZipWriter::addEntry(const std::string& path, const std::string& name, Error* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        setError(error, zipError(JTRZipArchiveError::ReadFailed, "cannot open " + path));
        return false;
    }
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                   archive_entry_free);
    bool folder = S_ISDIR(st.st_mode);
    archive_entry_copy_pathname(entry.get(), folder ? (name + "/").c_str() : name.c_str());
    archive_entry_set_filetype(entry.get(), folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry.get(), st.st_mode & 0777);
    archive_entry_set_size(entry.get(), folder ? 0 : st.st_size);
    archive_entry_set_mtime(entry.get(), st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    bool ok = archive_write_header(out_, entry.get()) == ARCHIVE_OK ||
              failed("cannot add " + name, error);
    if (ok && !folder)
        ok = copyFile(fd, path, error);
    ::close(fd);
    return ok;
}

bool ZipWriter::copyFile(int fd, const std::string& path, Error* error) {
    std::vector<char> block(kCopyBlock);
    for (;;) {
        ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            setError(error, zipError(JTRZipArchiveError::ReadFailed, "cannot read " + path));
            return false;
        }
        if (n == 0)
            return true;
        if (archive_write_data(out_, block.data(), size_t(n)) != n)
            return failed("cannot store " + path, error);
    }
}

} // namespace platform::mediaservices
