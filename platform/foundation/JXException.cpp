/*
 * Records the call stack as text while the exception is being constructed, since the frames are
 * gone once a handler has caught it; at most 64 frames are kept.
 */
#include "platform/foundation/JXException.h"

#include <cstdlib>
#include <execinfo.h>

namespace platform {

static std::vector<std::string> captureCallStack() {
    void* frames[64];
    int count = ::backtrace(frames, 64);
    std::vector<std::string> symbols;
    char** names = ::backtrace_symbols(frames, count);
    if (!names)
        return symbols;
    for (int i = 0; i < count; ++i)
        symbols.emplace_back(names[i]);
    // One block holds both the array and its strings, so a single free releases them all, after
    // the copies are made.
    std::free(names);
    return symbols;
}

JXException::JXException(std::string name, std::string reason)
    : name_(std::move(name)), reason_(std::move(reason)), callStackSymbols_(captureCallStack()) {}

} // namespace platform
