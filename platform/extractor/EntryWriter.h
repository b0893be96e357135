#pragma once

#include <archive.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/extractor/ExtractionStream.h"
#include "platform/extractor/FQExtractorOptions.h"

struct archive_entry;

namespace platform::extractor {

// The disk side of an extraction: libarchive's disk writer on a thread of its own, so the
// files of one chunk are written while the next chunk arrives and is parsed. Calls are queued
// and made in the order given; after the first that fails the rest are dropped. The thread
// shares the working directory of the thread that starts it.
class EntryWriter {
public:
    struct Failure {
        FQExtractorError code;
        std::string description;
    };

    // Null when the disk writer or its thread cannot be made.
    static std::unique_ptr<EntryWriter> start(int options);
    // Drops whatever is still queued.
    ~EntryWriter();
    EntryWriter(const EntryWriter&) = delete;
    EntryWriter& operator=(const EntryWriter&) = delete;

    // A copy of the entry is written.
    void writeHeader(archive_entry* entry);
    // `block` lies within `owner`, which keeps it until it is written.
    void writeData(ExtractionStream::Bytes owner, const void* block, size_t size, int64_t offset);
    void finishEntry();
    // Waits for everything queued to be written; the first failure.
    std::optional<Failure> settle();
    // After everything queued, completes the tree (directory times); the first failure.
    std::optional<Failure> close();
    // Without waiting.
    bool failed() const;

private:
    enum class Kind { Header, Data, Finish, Close };
    struct Op {
        Kind kind = Kind::Finish;
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry{nullptr, nullptr};
        ExtractionStream::Bytes owner;
        const void* block = nullptr;
        size_t size = 0;
        int64_t offset = 0;
    };

    static Op makeOp(Kind kind);
    explicit EntryWriter(archive* out);
    void push(Op op);
    void run();
    std::optional<Failure> perform(const Op& op);

    archive* out_;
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
