/*
 * Deals archive entries out to several writers by number, round robin, and gathers their failures.
 * writeHeader picks the writer and later data and finish calls follow it through current_, so a
 * header must come first.
 */
#include "platform/extractor/WriterPool.h"

namespace platform::extractor {

std::unique_ptr<WriterPool> WriterPool::start(int options, size_t writers) {
    std::unique_ptr<WriterPool> pool(new WriterPool);
    // Zero writers is treated as one, and a writer that fails to start leaves a smaller pool.
    for (size_t i = 0; i < std::max<size_t>(writers, 1); ++i) {
        auto writer = EntryWriter::start(options, pool->order_);
        if (!writer)
            break;
        pool->writers_.push_back(std::move(writer));
    }
    if (pool->writers_.empty())
        return nullptr;
    return pool;
}

WriterPool::~WriterPool() {
    settle();
}

void WriterPool::writeHeader(archive_entry* header) {
    // With three writers, entries 0, 1, 2, 3 go to writers 0, 1, 2, 0.
    uint64_t entry = nextEntry_++;
    current_ = writers_[entry % writers_.size()].get();
    current_->writeHeader(entry, header);
}

void WriterPool::writeData(ExtractionStream::Bytes owner, const void* block, size_t size,
                           int64_t offset) {
    current_->writeData(nextEntry_ - 1, std::move(owner), block, size, offset);
}

void WriterPool::finishEntry() {
    current_->finishEntry(nextEntry_ - 1);
}

std::optional<EntryWriter::Failure> WriterPool::settle() {
    std::optional<EntryWriter::Failure> first;
    for (auto& writer : writers_) {
        auto failure = writer->settle();
        // Writers fail independently, so the lowest entry number decides which failure is
        // returned, not the writer's position.
        if (failure && (!first || failure->entry < first->entry))
            first = std::move(failure);
    }
    return first;
}

// Directories' times are set once every writer's files are in them.
std::optional<EntryWriter::Failure> WriterPool::close() {
    if (auto failure = settle())
        return failure;
    for (auto& writer : writers_)
        writer->close();
    return settle();
}

bool WriterPool::failed() const {
    for (const auto& writer : writers_)
        if (writer->failed())
            return true;
    return false;
}

} // namespace platform::extractor
