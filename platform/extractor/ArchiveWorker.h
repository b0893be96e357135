#pragma once

#include <archive.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/extractor/EntryPolicy.h"
#include "platform/extractor/ExtractionStream.h"
#include "platform/extractor/FQExtractorOptions.h"
#include "platform/extractor/PlainFileWriter.h"
#include "platform/extractor/ProgressReporter.h"
#include "platform/foundation/FileDescriptor.h"

namespace platform::extractor {

// The extraction itself, on the extractor's worker thread: libarchive reads the stream's
// chunks (tar, or zip read as a stream) and writes each admitted entry beneath the root: plain
// files directly where it can, the rest with archive_write_disk. Every failure goes to the
// stream, which answers the callers.
class ArchiveWorker {
public:
    ArchiveWorker(std::shared_ptr<ExtractionStream> stream,
                  std::shared_ptr<ProgressReporter> progress, std::string root, FileDescriptor rootFd,
                  uint64_t maxBytes);

    void run();

private:
    static la_ssize_t readCallback(archive* a, void* self, const void** buffer);
    la_ssize_t read(archive* a, const void** buffer);
    bool takePrefix();
    bool enterRoot();
    bool extractEntries(archive* in, archive* out);
    bool extractEntry(archive* in, archive* out, archive_entry* entry);
    bool writePlainFile(archive* in);
    bool copyData(archive* in, archive* out, bool plain);
    bool writeBlock(archive* out, bool plain, const void* block, size_t size, la_int64_t offset);
    bool readZipTrailer(archive* in);
    void applyModes(const std::vector<std::pair<std::string, uint32_t>>& modes);
    void drain();
    void remember(const ExtractionStream::Bytes& bytes);
    void fail(FQExtractorError code, const std::string& description);
    void failFromArchive(archive* a, const std::string& context);

    std::shared_ptr<ExtractionStream> stream_;
    std::shared_ptr<ProgressReporter> progress_;
    FileDescriptor rootFd_;
    EntryPolicy policy_;
    std::optional<PlainFileWriter> plain_; // with a working directory of our own only
    const uint64_t maxBytes_;
    uint64_t extracted_ = 0;

    ExtractionStream::Bytes prefix_;  // the first bytes, read to tell zip from tar
    ExtractionStream::Bytes current_; // libarchive's buffer until it asks for more
    // The latest chunks handed to libarchive with their stream offsets: a zip's trailer starts
    // wherever libarchive stopped, possibly in bytes it had already read ahead.
    std::deque<std::pair<uint64_t, ExtractionStream::Bytes>> history_;
    uint64_t handed_ = 0;
    bool endSeen_ = false;
};

} // namespace platform::extractor
