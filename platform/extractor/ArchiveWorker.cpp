#include "platform/extractor/ArchiveWorker.h"

#include "platform/extractor/ZipTrailer.h"

#include <archive_entry.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::extractor {

// Restored: contents, modes (less set-id bits and the umask) and times. Never owners, ACLs,
// extended attributes or file flags; nothing through a symbolic link or above the root.
static constexpr int kWriteFlags =
    ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT;

static constexpr size_t kSniffBytes = 4;
static constexpr uint64_t kHistoryBytes = 256 * 1024;
static constexpr size_t kHistoryChunks = 4096;

static Error extractorError(FQExtractorError code, const std::string& description) {
    return Error::withDescription(kFQExtractorErrorDomain, int64_t(code), description);
}

ArchiveWorker::ArchiveWorker(std::shared_ptr<ExtractionStream> stream,
                             std::shared_ptr<ProgressReporter> progress, std::string root,
                             FileDescriptor rootFd, uint64_t maxBytes)
    : stream_(std::move(stream)), progress_(std::move(progress)), rootFd_(std::move(rootFd)),
      policy_(std::move(root), rootFd_.get()), maxBytes_(maxBytes) {}

void ArchiveWorker::fail(FQExtractorError code, const std::string& description) {
    stream_->fail(extractorError(code, description));
}

void ArchiveWorker::failFromArchive(archive* a, const std::string& context) {
    if (stream_->failed())
        return;
    const char* why = archive_error_string(a);
    std::string text = context + (why ? ": " + std::string(why) : std::string());
    fail(endSeen_ ? FQExtractorError::Truncated : FQExtractorError::ArchiveError, text);
}

void ArchiveWorker::remember(const ExtractionStream::Bytes& bytes) {
    history_.emplace_back(handed_, bytes);
    handed_ += bytes->size();
    while (history_.size() > 1 &&
           (history_.size() > kHistoryChunks ||
            handed_ - history_[1].first >= kHistoryBytes))
        history_.pop_front();
}

la_ssize_t ArchiveWorker::readCallback(archive* a, void* self, const void** buffer) {
    return static_cast<ArchiveWorker*>(self)->read(a, buffer);
}

la_ssize_t ArchiveWorker::read(archive* a, const void** buffer) {
    if (prefix_) {
        current_ = std::move(prefix_);
        prefix_.reset();
    } else {
        for (;;) {
            ExtractionStream::Bytes bytes;
            switch (stream_->take(bytes)) {
            case ExtractionStream::Take::Chunk: break;
            case ExtractionStream::Take::End: endSeen_ = true; return 0;
            case ExtractionStream::Take::Stop:
                archive_set_error(a, ECANCELED, "The extraction was stopped.");
                return ARCHIVE_FATAL;
            }
            if (bytes->empty())
                continue;
            current_ = std::move(bytes);
            break;
        }
    }
    remember(current_);
    progress_->consumed(handed_);
    *buffer = current_->data();
    return la_ssize_t(current_->size());
}

// Reads the stream's first bytes, which tell a zip from a tar.
bool ArchiveWorker::takePrefix() {
    auto prefix = std::make_shared<Data>();
    while (prefix->size() < kSniffBytes) {
        ExtractionStream::Bytes bytes;
        switch (stream_->take(bytes)) {
        case ExtractionStream::Take::Chunk: break;
        case ExtractionStream::Take::End:
            fail(FQExtractorError::Truncated, "The stream ended before the archive began.");
            return false;
        case ExtractionStream::Take::Stop: return false;
        }
        if (prefix->empty() && bytes->size() >= kSniffBytes) {
            prefix_ = std::move(bytes);
            return true;
        }
        prefix->insert(prefix->end(), bytes->begin(), bytes->end());
    }
    prefix_ = std::move(prefix);
    return true;
}

// The disk writer checks every component of every path it writes for links. With this thread's
// working directory of its own set to the destination, paths are relative to it, and that walk
// stays beneath it instead of going down from "/" for each file. Without it, absolute paths.
bool ArchiveWorker::enterRoot() {
    if (unshare(CLONE_FS) != 0 || fchdir(rootFd_.get()) != 0)
        return false;
    policy_.nameRelativeToRoot();
    return true;
}

void ArchiveWorker::run() {
    if (!takePrefix())
        return;
    bool ownDirectory = enterRoot();
    bool zip = (*prefix_)[0] == 'P' && (*prefix_)[1] == 'K';
    std::unique_ptr<archive, int (*)(archive*)> in(archive_read_new(), archive_read_free);
    std::unique_ptr<archive, int (*)(archive*)> out(archive_write_disk_new(), archive_write_free);
    if (!in || !out) {
        fail(FQExtractorError::ArchiveError, "The archive reader could not be made.");
        return;
    }
    // One format only, and no compression filters: no guessing between formats, and no
    // format that reads further ahead than the archive is long.
    if (zip)
        archive_read_support_format_zip_streamable(in.get());
    else
        archive_read_support_format_tar(in.get());
    archive_write_disk_set_options(out.get(), kWriteFlags);
    // Plain files skip the disk writer only where this thread has a working directory, and so
    // a umask, of its own: nobody else changes that umask, so it is read once.
    if (ownDirectory) {
        mode_t mask = umask(0);
        umask(mask);
        plain_.emplace(rootFd_.get(), mask, time(nullptr));
    }
    if (archive_read_open(in.get(), this, nullptr, readCallback, nullptr) != ARCHIVE_OK) {
        failFromArchive(in.get(), "The archive could not be opened");
        return;
    }
    if (!extractEntries(in.get(), out.get()))
        return;
    if (archive_write_close(out.get()) != ARCHIVE_OK) {
        fail(FQExtractorError::WriteFailed, archive_error_string(out.get())
                                                ? archive_error_string(out.get())
                                                : "The extracted tree could not be completed.");
        return;
    }
    if (zip && !readZipTrailer(in.get()))
        return;
    // An end the reader tolerates (a tar's last end block cut short) is still a stream that
    // stopped before its archive did.
    if (endSeen_) {
        fail(FQExtractorError::Truncated, "The stream ended before the archive did.");
        return;
    }
    progress_->complete();
    stream_->archiveComplete();
    drain();
}

bool ArchiveWorker::extractEntries(archive* in, archive* out) {
    for (;;) {
        archive_entry* entry = nullptr;
        int r = archive_read_next_header(in, &entry);
        if (r == ARCHIVE_EOF)
            return true;
        if (r < ARCHIVE_WARN) {
            failFromArchive(in, "The archive could not be read");
            return false;
        }
        if (!extractEntry(in, out, entry))
            return false;
    }
}

bool ArchiveWorker::extractEntry(archive* in, archive* out, archive_entry* entry) {
    std::string reason;
    switch (policy_.admit(entry, reason)) {
    case EntryPolicy::Verdict::Skip: return true;
    case EntryPolicy::Verdict::Refuse: fail(FQExtractorError::EntryRefused, reason); return false;
    case EntryPolicy::Verdict::Write: break;
    }
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0 &&
        uint64_t(archive_entry_size(entry)) > maxBytes_ - extracted_) {
        fail(FQExtractorError::OverByteLimit,
             "The archive holds more than " + std::to_string(maxBytes_) + " bytes.");
        return false;
    }
    if (plain_ && plain_->open(entry))
        return writePlainFile(in);
    if (archive_write_header(out, entry) < ARCHIVE_WARN) {
        const char* why = archive_error_string(out);
        fail(FQExtractorError::EntryRefused, why ? why : "An entry could not be written.");
        return false;
    }
    if (!copyData(in, out, false))
        return false;
    if (archive_write_finish_entry(out) < ARCHIVE_WARN) {
        const char* why = archive_error_string(out);
        fail(FQExtractorError::WriteFailed, why ? why : "An entry could not be completed.");
        return false;
    }
    return true;
}

bool ArchiveWorker::writePlainFile(archive* in) {
    if (!copyData(in, nullptr, true))
        return false;
    std::string why;
    if (plain_->finish(why))
        return true;
    fail(FQExtractorError::WriteFailed, why);
    return false;
}

bool ArchiveWorker::writeBlock(archive* out, bool plain, const void* block, size_t size,
                               la_int64_t offset) {
    if (plain) {
        std::string why;
        if (plain_->write(block, size, offset, why))
            return true;
        fail(FQExtractorError::WriteFailed, why);
        return false;
    }
    if (archive_write_data_block(out, block, size, offset) >= ARCHIVE_WARN)
        return true;
    const char* why = archive_error_string(out);
    fail(FQExtractorError::WriteFailed, why ? why : "An entry's data could not be written.");
    return false;
}

bool ArchiveWorker::copyData(archive* in, archive* out, bool plain) {
    uint64_t entryEnd = 0;
    for (;;) {
        const void* block;
        size_t size;
        la_int64_t offset;
        int r = archive_read_data_block(in, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            return true;
        if (r < ARCHIVE_WARN || offset < 0) {
            failFromArchive(in, "An entry's data could not be read");
            return false;
        }
        // Sparse blocks count to their end: holes take no room on disk, but a name that
        // claims terabytes should not get them.
        uint64_t end = uint64_t(offset) + size;
        if (end > entryEnd) {
            uint64_t grown = end - entryEnd;
            if (grown > maxBytes_ - extracted_) {
                fail(FQExtractorError::OverByteLimit,
                     "The archive holds more than " + std::to_string(maxBytes_) + " bytes.");
                return false;
            }
            extracted_ += grown;
            entryEnd = end;
        }
        if (!writeBlock(out, plain, block, size, offset))
            return false;
    }
}

// libarchive ends a zip stream at its central directory; the archive is complete once the end
// record has gone by.
bool ArchiveWorker::readZipTrailer(archive* in) {
    uint64_t start = uint64_t(archive_filter_bytes(in, 0));
    if (history_.empty() || start < history_.front().first || start > handed_) {
        fail(FQExtractorError::ArchiveError, "The zip archive's central directory was lost.");
        return false;
    }
    ZipTrailer trailer;
    for (const auto& [offset, bytes] : history_) {
        uint64_t end = offset + bytes->size();
        if (end <= start)
            continue;
        uint64_t from = start > offset ? start - offset : 0;
        trailer.feed(std::span(*bytes).subspan(size_t(from)));
    }
    while (trailer.state() == ZipTrailer::State::NeedMore) {
        ExtractionStream::Bytes bytes;
        switch (stream_->take(bytes)) {
        case ExtractionStream::Take::Chunk: break;
        case ExtractionStream::Take::End:
            fail(FQExtractorError::Truncated, "The stream ended inside the zip central directory.");
            return false;
        case ExtractionStream::Take::Stop: return false;
        }
        current_ = bytes;
        handed_ += bytes->size();
        progress_->consumed(handed_);
        trailer.feed(*bytes);
    }
    if (trailer.state() == ZipTrailer::State::Malformed) {
        fail(FQExtractorError::ArchiveError, "The zip archive's central directory is malformed.");
        return false;
    }
    applyModes(trailer.unixModes());
    return true;
}

static int openBeneath(int rootFd, const std::string& path, uint64_t flags) {
    open_how how{};
    how.flags = flags | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return int(syscall(SYS_openat2, rootFd, path.c_str(), &how, sizeof how));
}

// A zip read as a stream gives a symbolic link as a file holding the target; the central
// directory says it was a link. Made once every entry is written, so nothing is written
// through it.
static void makeSymlink(int rootFd, const std::string& path, int fileFd) {
    char target[PATH_MAX];
    ssize_t n = pread(fileFd, target, sizeof target, 0);
    if (n <= 0 || size_t(n) >= sizeof target || memchr(target, 0, size_t(n)))
        return;
    size_t slash = path.rfind('/');
    std::string parent = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int dirFd = openBeneath(rootFd, parent, O_RDONLY | O_DIRECTORY);
    if (dirFd < 0)
        return;
    if (unlinkat(dirFd, name.c_str(), 0) == 0)
        symlinkat(std::string(target, size_t(n)).c_str(), dirFd, name.c_str());
    close(dirFd);
}

// What the central directory records for each entry: permission bits, less set-id bits and
// group or other write, as a tar's entries get them; and symbolic links. Reached beneath the
// root without following links; a name the stream did not extract is passed over.
void ArchiveWorker::applyModes(const std::vector<std::pair<std::string, uint32_t>>& modes) {
    for (const auto& [name, mode] : modes) {
        if (!S_ISREG(mode) && !S_ISDIR(mode) && !S_ISLNK(mode))
            continue;
        auto clean = EntryPolicy::cleanRelativePath(name);
        if (!clean)
            continue;
        int fd = openBeneath(rootFd_.get(), *clean, O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st;
        if (fstat(fd, &st) == 0) {
            if (S_ISLNK(mode) && S_ISREG(st.st_mode))
                makeSymlink(rootFd_.get(), *clean, fd);
            else if ((st.st_mode & S_IFMT) == (mode & S_IFMT))
                fchmod(fd, mode & 0755);
        }
        close(fd);
    }
}

// After the archive: whatever still comes (a tar's padding) is taken and answered, until the
// stream is finished.
void ArchiveWorker::drain() {
    history_.clear();
    current_.reset();
    for (;;) {
        ExtractionStream::Bytes bytes;
        switch (stream_->take(bytes)) {
        case ExtractionStream::Take::Chunk: continue;
        case ExtractionStream::Take::End: stream_->end(std::nullopt); return;
        case ExtractionStream::Take::Stop: return;
        }
    }
}

} // namespace platform::extractor
