#include "platform/mediaservices/JTRZipArchive.h"

#include "platform/mediaservices/ZipExtractor.h"
#include "platform/mediaservices/ZipWriter.h"

#include <archive.h>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::mediaservices {

namespace {

Error zipError(JTRZipArchiveError code, const std::string& description) {
    return Error::withDescription(kJTRZipArchiveErrorDomain, int64_t(code), description);
}

bool looksLikeZip(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char magic[2] = {};
    bool zip = ::read(fd, magic, 2) == 2 && magic[0] == 'P' && magic[1] == 'K';
    ::close(fd);
    return zip;
}

} // namespace

std::optional<JTRZipArchive> JTRZipArchive::initWithContentsOfFile(const std::string& path) {
    if (!looksLikeZip(path))
        return std::nullopt;
    JTRZipArchive archive;
    archive.archivePath_ = path;
    return archive;
}

void JTRZipArchive::addFileAtPath(const std::string& path) {
    added_.push_back(path);
}

bool JTRZipArchive::writeToFileAtPath(const std::string& path, Error* error) const {
    std::string temporary = path + ".XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        setError(error, zipError(JTRZipArchiveError::WriteFailed, "cannot create " + path));
        return false;
    }
    std::unique_ptr<archive, int (*)(archive*)> out(archive_write_new(), archive_write_free);
    archive_write_set_format_zip(out.get());
    bool ok = archive_write_open_fd(out.get(), fd) == ARCHIVE_OK;
    if (!ok)
        setError(error, zipError(JTRZipArchiveError::WriteFailed, "cannot write " + path));
    ZipWriter writer(out.get());
    for (size_t i = 0; ok && i < added_.size(); ++i)
        ok = writer.add(added_[i], error);
    if (ok && (archive_write_close(out.get()) != ARCHIVE_OK || ::fsync(fd) != 0)) {
        setError(error, zipError(JTRZipArchiveError::WriteFailed, "cannot finish " + path));
        ok = false;
    }
    out.reset();
    ::close(fd);
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        setError(error,
                 zipError(JTRZipArchiveError::WriteFailed, "cannot put the archive at " + path));
        ok = false;
    }
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

bool JTRZipArchive::decompressToPath(const std::string& destination, Error* error) const {
    std::error_code ec;
    std::filesystem::create_directories(destination, ec);
    char resolved[PATH_MAX];
    int rootFd = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0 || !::realpath(destination.c_str(), resolved)) {
        if (rootFd >= 0)
            ::close(rootFd);
        setError(error, zipError(JTRZipArchiveError::WriteFailed, "cannot open " + destination));
        return false;
    }
    ZipExtractor extractor(resolved, rootFd);
    bool ok = extractor.extract(archivePath_, error);
    ::close(rootFd);
    return ok;
}

} // namespace platform::mediaservices
