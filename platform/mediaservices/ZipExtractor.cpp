#include "platform/mediaservices/ZipExtractor.h"

#include "platform/mediaservices/JTRZipArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <memory>

namespace platform::mediaservices {

namespace {

constexpr int kWriteFlags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                            ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT;

Error zipError(JTRZipArchiveError code, const std::string& description) {
    return Error::withDescription(kJTRZipArchiveErrorDomain, int64_t(code), description);
}

std::string why(archive* a, const char* fallback) {
    const char* text = archive_error_string(a);
    return text ? text : fallback;
}

} // namespace

ZipExtractor::ZipExtractor(std::string root, int rootFd) : policy_(std::move(root), rootFd) {}

bool ZipExtractor::extract(const std::string& archivePath, Error* error) {
    using Archive = std::unique_ptr<archive, int (*)(archive*)>;
    Archive in(archive_read_new(), archive_read_free);
    Archive out(archive_write_disk_new(), archive_write_free);
    archive_read_support_format_zip(in.get());
    archive_write_disk_set_options(out.get(), kWriteFlags);
    if (archive_read_open_filename(in.get(), archivePath.c_str(), 64 * 1024) != ARCHIVE_OK) {
        setError(error, zipError(JTRZipArchiveError::ReadFailed,
                                 why(in.get(), "cannot open the archive")));
        return false;
    }
    for (;;) {
        archive_entry* entry = nullptr;
        int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN) {
            setError(error, zipError(JTRZipArchiveError::ReadFailed,
                                     why(in.get(), "cannot read the archive")));
            return false;
        }
        if (!extractEntry(in.get(), out.get(), entry, error))
            return false;
    }
    if (archive_write_close(out.get()) != ARCHIVE_OK) {
        setError(error, zipError(JTRZipArchiveError::WriteFailed,
                                 why(out.get(), "cannot finish the files")));
        return false;
    }
    return true;
}

bool ZipExtractor::refuse(archive_entry* entry, Error* error) {
    const char* raw = archive_entry_pathname(entry);
    std::string name = raw ? raw : "";
    if (archive_entry_hardlink(entry) || archive_entry_filetype(entry) == AE_IFLNK) {
        setError(error,
                 zipError(JTRZipArchiveError::EntryRefused, "entry \"" + name + "\" is a link"));
        return true;
    }
    auto clean = extractor::EntryPolicy::cleanRelativePath(name);
    if (clean && !seen_.insert(*clean).second) {
        setError(error,
                 zipError(JTRZipArchiveError::EntryRefused, "entry \"" + name + "\" comes twice"));
        return true;
    }
    return false;
}

bool ZipExtractor::extractEntry(archive* in, archive* out, archive_entry* entry, Error* error) {
    if (refuse(entry, error))
        return false;
    std::string reason;
    switch (policy_.admit(entry, reason)) {
    case extractor::EntryPolicy::Verdict::Skip:
        return true;
    case extractor::EntryPolicy::Verdict::Refuse:
        setError(error, zipError(JTRZipArchiveError::EntryRefused, reason));
        return false;
    case extractor::EntryPolicy::Verdict::Write:
        break;
    }
    if (archive_write_header(out, entry) < ARCHIVE_WARN) {
        setError(error,
                 zipError(JTRZipArchiveError::WriteFailed, why(out, "cannot write an entry")));
        return false;
    }
    if (!copyData(in, out, error))
        return false;
    if (archive_write_finish_entry(out) < ARCHIVE_WARN) {
        setError(error,
                 zipError(JTRZipArchiveError::WriteFailed, why(out, "cannot finish an entry")));
        return false;
    }
    return true;
}

bool ZipExtractor::copyData(archive* in, archive* out, Error* error) {
    for (;;) {
        const void* block;
        size_t size;
        la_int64_t offset;
        int r = archive_read_data_block(in, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            return true;
        if (r < ARCHIVE_WARN || offset < 0) {
            setError(error,
                     zipError(JTRZipArchiveError::ReadFailed, why(in, "cannot read an entry")));
            return false;
        }
        if (archive_write_data_block(out, block, size, offset) < ARCHIVE_WARN) {
            setError(error,
                     zipError(JTRZipArchiveError::WriteFailed, why(out, "cannot write an entry")));
            return false;
        }
    }
}

} // namespace platform::mediaservices
