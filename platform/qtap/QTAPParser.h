#pragma once

#include "platform/qtap/QTAPParserDelegate.h"

#include <atomic>
#include <cstdint>
#include <istream>
#include <memory>

namespace platform::QTAP {

// Streams QTAP records (see README.md) from a byte stream to a delegate.
class Parser {
public:
    enum Status : int {
        Finished = 0,       // the stream ended after a whole record, every container closed
        CannotOpen = 1,     // the stream was not readable to begin with (a file not opened)
        Cancelled = 3,      // stop() or a shouldContinueParsing() that answered false
        InvalidPayload = 4, // a record cut short, or longer than its container
    };

    // The stream must outlive the parser.
    explicit Parser(std::istream& stream);
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    void setDelegate(std::weak_ptr<ParserDelegate> delegate) { delegate_ = std::move(delegate); }
    // Runs to the end, calling the delegate on this thread; the delegate's parserDidFinish is
    // the last call and gets the status answered here.
    int parse();
    // Honoured before the next record; callable from the delegate or another thread.
    void stop() { stopRequested_.store(true, std::memory_order_relaxed); }

private:
    int run(ParserDelegate& delegate);

    std::istream& stream_;
    std::weak_ptr<ParserDelegate> delegate_;
    std::atomic<bool> stopRequested_{false};
};

} // namespace platform::QTAP
