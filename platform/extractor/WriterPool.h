#pragma once

#include "platform/extractor/EntryOrder.h"
#include "platform/extractor/EntryWriter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct archive_entry;

namespace platform::extractor {

// The writers of an extraction, taking the entries in turn: while one writes a file's data
// the next file is created and written beside it, in the order EntryOrder keeps. Calls as
// for one writer: an entry's header, its data, its finish.
class WriterPool {
public:
    // Null when not even one writer can be made.
    static std::unique_ptr<WriterPool> start(int options, size_t writers);
    // Writes what is queued first.
    ~WriterPool();
    WriterPool(const WriterPool&) = delete;
    WriterPool& operator=(const WriterPool&) = delete;

    void writeHeader(archive_entry* header);
    void writeData(ExtractionStream::Bytes owner, const void* block, size_t size, int64_t offset);
    void finishEntry();
    // Waits for everything queued to be written; the failure of the earliest entry that failed.
    std::optional<EntryWriter::Failure> settle();
    // Everything queued written, then the tree completed; the first failure.
    std::optional<EntryWriter::Failure> close();
    bool failed() const;

private:
    WriterPool() = default;

    EntryOrder order_;
    std::vector<std::unique_ptr<EntryWriter>> writers_;
    uint64_t nextEntry_ = 0;
    EntryWriter* current_ = nullptr; // the writer of the entry being read
};

} // namespace platform::extractor
