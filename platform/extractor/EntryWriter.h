#pragma once

#include "platform/extractor/EntryOrder.h"
#include "platform/extractor/ExtractionStream.h"
#include "platform/extractor/FQExtractorOptions.h"

#include <archive.h>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct archive_entry;

namespace platform::extractor {

// One of the writers of an extraction: libarchive's disk writer on a thread of its own. Calls
// are queued and made in the order given, each for an entry numbered in archive order; after
// one fails the rest are dropped. The thread shares the working directory of the thread that
// makes it.
class EntryWriter {
public:
    struct Failure {
        uint64_t entry;
        FQExtractorError code;
        std::string description;
    };

    // Null when the disk writer or its thread cannot be made.
    static std::unique_ptr<EntryWriter> start(int options, EntryOrder& order);
    // Drops whatever is still queued.
    ~EntryWriter();
    EntryWriter(const EntryWriter&) = delete;
    EntryWriter& operator=(const EntryWriter&) = delete;

    // A copy of the entry is written.
    void writeHeader(uint64_t entry, archive_entry* header);
    // `block` lies within `owner`, which keeps it until it is written.
    void writeData(uint64_t entry, ExtractionStream::Bytes owner, const void* block, size_t size,
                   int64_t offset);
    void finishEntry(uint64_t entry);
    // Completes the tree (directory times) after everything queued.
    void close();
    // Waits for everything queued to be written; the failure, if any.
    std::optional<Failure> settle();
    // Without waiting.
    bool failed() const;

private:
    enum class Kind { Header, Data, Finish, Close };
    struct Op {
        Kind kind = Kind::Finish;
        uint64_t entry = 0;
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> header{nullptr, nullptr};
        ExtractionStream::Bytes owner;
        const void* block = nullptr;
        size_t size = 0;
        int64_t offset = 0;
    };

    EntryWriter(archive* out, EntryOrder& order);
    static Op makeOp(Kind kind, uint64_t entry);
    void push(Op op);
    bool full() const;
    void run();
    std::optional<Failure> perform(const Op& op);

    archive* out_;
    EntryOrder& order_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Op> queue_;
    size_t queuedBytes_ = 0;
    bool busy_ = false; // an op taken from the queue is being performed
    bool stopping_ = false;
    std::optional<Failure> failure_;
    std::thread thread_;
};

} // namespace platform::extractor
