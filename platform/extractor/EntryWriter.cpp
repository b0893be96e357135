/*
 * Runs a libarchive disk writer on its own thread behind a bounded queue. The public calls become
 * operations that push() appends, blocking while the queue is full; run() takes them out one at a
 * time, and perform() makes the libarchive call with the queue's lock released. For one entry the
 * calls must come as header, data, finish, because the disk writer works on one current entry. The
 * EntryOrder holds a header back until its turn and must outlive this object, which keeps only a
 * reference.
 */
#include "platform/extractor/EntryWriter.h"

#include <archive_entry.h>
#include <system_error>

namespace platform::extractor {

// A large chunk's blocks are listed a few megabytes at a time, not all at once.
static constexpr size_t kMaxQueuedBytes = 8u << 20;
// Bounds the operations that carry no data, such as headers, whose size counts as 0.
static constexpr size_t kMaxQueuedOps = 4096;

std::unique_ptr<EntryWriter> EntryWriter::start(int options, EntryOrder& order) {
    archive* out = archive_write_disk_new();
    if (!out)
        return nullptr;
    archive_write_disk_set_options(out, options);
    std::unique_ptr<EntryWriter> writer(new EntryWriter(out, order));
    try {
        writer->thread_ = std::thread([w = writer.get()] { w->run(); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return writer;
}

EntryWriter::EntryWriter(archive* out, EntryOrder& order) : out_(out), order_(order) {}

EntryWriter::~EntryWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
    archive_write_free(out_);
}

EntryWriter::Op EntryWriter::makeOp(Kind kind, uint64_t entry) {
    Op op;
    op.kind = kind;
    op.entry = entry;
    return op;
}

void EntryWriter::writeHeader(uint64_t entry, archive_entry* header) {
    Op op = makeOp(Kind::Header, entry);
    // Cloned because the thread reads the header later, when the caller may already have reused
    // its own entry.
    op.header = {archive_entry_clone(header), archive_entry_free};
    push(std::move(op));
}

void EntryWriter::writeData(uint64_t entry, ExtractionStream::Bytes owner, const void* block,
                            size_t size, int64_t offset) {
    Op op = makeOp(Kind::Data, entry);
    op.owner = std::move(owner);
    op.block = block;
    op.size = size;
    op.offset = offset;
    push(std::move(op));
}

void EntryWriter::finishEntry(uint64_t entry) {
    push(makeOp(Kind::Finish, entry));
}

void EntryWriter::close() {
    // kNone sorts after the entry numbers in use, so a failure recorded for one of them makes
    // perform() skip the close.
    push(makeOp(Kind::Close, EntryOrder::kNone));
}

void EntryWriter::push(Op op) {
    std::unique_lock lock(mutex_);
    // The limit is tested before the new block is added, so with 7 MB queued a 4 MB block is still
    // accepted and makes 11 MB. A block larger than the limit therefore cannot wait for ever.
    changed_.wait(lock, [&] { return failure_ || !full(); });
    if (failure_)
        return;
    queuedBytes_ += op.size;
    queue_.push_back(std::move(op));
    // The thread waits only for an empty queue; every wake-up is a system call on both sides.
    bool wasEmpty = queue_.size() == 1;
    lock.unlock();
    if (wasEmpty)
        changed_.notify_all();
}

bool EntryWriter::full() const {
    return queuedBytes_ >= kMaxQueuedBytes || queue_.size() >= kMaxQueuedOps;
}

std::optional<EntryWriter::Failure> EntryWriter::settle() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: the last operation may still be running, which busy_ tells.
    changed_.wait(lock, [&] { return queue_.empty() && !busy_; });
    return failure_;
}

bool EntryWriter::failed() const {
    std::lock_guard lock(mutex_);
    return failure_.has_value();
}

void EntryWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            return;
        std::optional<Failure> failure;
        {
            // Read before the pop: only a full queue can have a push() waiting for room, so other
            // pops skip the wake-up.
            bool wasFull = full();
            // The operation lives in this inner block, so its header copy and its hold on the
            // chunk are released before the lock is taken again.
            Op op = std::move(queue_.front());
            queue_.pop_front();
            queuedBytes_ -= op.size;
            busy_ = true;
            lock.unlock();
            if (wasFull)
                changed_.notify_all();
            failure = perform(op);
        }
        lock.lock();
        busy_ = false;
        if (failure) {
            order_.failed(failure->entry);
            failure_ = std::move(failure);
            queue_.clear();
            queuedBytes_ = 0;
        }
        if (queue_.empty())
            changed_.notify_all(); // settle() and a push() after a failure wait for this
    }
}

static EntryWriter::Failure failureOf(archive* out, uint64_t entry, FQExtractorError code,
                                      const char* fallback) {
    const char* why = archive_error_string(out);
    return {entry, code, why ? why : fallback};
}

std::optional<EntryWriter::Failure> EntryWriter::perform(const Op& op) {
    if (order_.dropped(op.entry))
        return std::nullopt;
    switch (op.kind) {
    case Kind::Header: {
        if (!order_.awaitHeaderTurn(op.entry))
            return std::nullopt;
        // libarchive's codes fall from ARCHIVE_OK (0) through ARCHIVE_WARN (-20) to ARCHIVE_FATAL
        // (-30), so a header written with a warning still counts as written.
        bool written = archive_write_header(out_, op.header.get()) >= ARCHIVE_WARN;
        if (written) {
            order_.headerWritten(op.entry);
            break;
        }
        auto failure = failureOf(out_, op.entry, FQExtractorError::EntryRefused,
                                 "An entry could not be written.");
        // This entry's turn is not passed on, so writers waiting for later headers are released by
        // the failure instead.
        order_.failed(op.entry);
        return failure;
    }
    case Kind::Data:
        if (archive_write_data_block(out_, op.block, op.size, op.offset) < ARCHIVE_WARN)
            return failureOf(out_, op.entry, FQExtractorError::WriteFailed,
                             "An entry's data could not be written.");
        break;
    case Kind::Finish:
        if (archive_write_finish_entry(out_) < ARCHIVE_WARN)
            return failureOf(out_, op.entry, FQExtractorError::WriteFailed,
                             "An entry could not be completed.");
        break;
    case Kind::Close:
        // Unlike the steps above, a warning counts as a failure here.
        if (archive_write_close(out_) != ARCHIVE_OK)
            return failureOf(out_, op.entry, FQExtractorError::WriteFailed,
                             "The extracted tree could not be completed.");
        break;
    }
    return std::nullopt;
}

} // namespace platform::extractor
