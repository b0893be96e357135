/*
 * Turns a stream of length-prefixed records into delegate calls, one record at a time and without
 * building a tree. parse picks the delegate and reports the final status, while run tracks the
 * open containers and the count of bytes consumed, against which each record's length is checked.
 */
#include "platform/qtap/QTAPParser.h"

#include "platform/qtap/QTAPStreamReader.h"

#include <limits>
#include <vector>

namespace platform::QTAP {

namespace {

constexpr uint64_t kHeaderSize = 8;
constexpr uint64_t kUnbounded = std::numeric_limits<uint64_t>::max();

uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

struct OpenContainer {
    uint32_t code;
    uint64_t end; // stream offset just past its payload
};

} // namespace

Parser::Parser(std::istream& stream) : stream_(stream) {}

int Parser::parse() {
    ParserDelegate fallback;
    // Locked for the whole parse, so the delegate survives its owner letting go midway. With none
    // set, or one already gone, the fallback drops the events.
    const std::shared_ptr<ParserDelegate> held = delegate_.lock();
    ParserDelegate& delegate = held ? *held : fallback;
    const int status = stream_ ? run(delegate) : CannotOpen;
    delegate.parserDidFinish(status);
    return status;
}

// Open containers are a list, not recursion, so deep nesting costs memory in step with the
// input and never the stack.
int Parser::run(ParserDelegate& delegate) {
    StreamReader reader(stream_);
    std::vector<OpenContainer> open;
    uint64_t position = 0;
    for (;;) {
        // One leaf can complete several nested containers, which close innermost first. An empty
        // container also closes here, before another header is read.
        while (!open.empty() && open.back().end == position &&
               !stopRequested_.load(std::memory_order_relaxed)) {
            const uint32_t code = open.back().code;
            open.pop_back();
            delegate.didEndContainer(code);
        }
        if (stopRequested_.load(std::memory_order_relaxed) || !delegate.shouldContinueParsing())
            return Cancelled;
        const uint64_t limit = open.empty() ? kUnbounded : open.back().end;
        uint8_t header[kHeaderSize];
        const size_t got = reader.read(header, kHeaderSize);
        // The stream may end only between top-level records; inside a container the same zero
        // bytes count as a short header.
        if (got == 0 && open.empty())
            return Finished;
        if (got < kHeaderSize || limit - position < kHeaderSize)
            return InvalidPayload;
        position += kHeaderSize;
        const uint32_t code = bigEndian32(header);
        const uint32_t length = bigEndian32(header + 4);
        // With a container ending at 100 and position at 40, a length of 60 fits and 61 is
        // refused. This keeps position at or below limit, so the subtraction cannot wrap.
        if (length > limit - position)
            return InvalidPayload;
        if (delegate.isContainerCode(code)) {
            delegate.didBeginContainer(code);
            open.push_back({code, position + length});
            continue;
        }
        const uint8_t* bytes = reader.view(length);
        if (!bytes)
            return InvalidPayload;
        position += length;
        delegate.didParseElement(code, bytes, length);
    }
}

} // namespace platform::QTAP
