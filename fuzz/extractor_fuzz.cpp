/*
 * Unpacks arbitrary bytes with FQExtractor into a new temporary folder and aborts if anything but
 * the destination then stands beside it. The pieces go in one at a time, each completion awaited
 * before the next, and the extractor is finished and released before the folder is checked. Errors
 * passed to the completions are ignored, since a bad archive may fail.
 */
#include <dirent.h>

#include <algorithm>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "platform/extractor/FQExtractor.h"

using namespace platform;
using namespace platform::extractor;

namespace {

// Only "dest" may exist beside the destination afterwards.
bool onlyDestination(const std::string& base) {
    DIR* dir = opendir(base.c_str());
    if (!dir)
        return false;
    bool only = true;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != ".." && name != "dest")
            only = false;
    }
    closedir(dir);
    return only;
}

} // namespace

// The input is an archive stream, cut into pieces whose size comes from its first byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string base = (std::filesystem::temp_directory_path() / "extractor-fuzz-XXXXXX").string();
    if (!mkdtemp(base.data()))
        std::abort();
    std::string dest = base + "/dest";
    std::filesystem::create_directory(dest);
    // At most 64 pieces, so each run stays quick.
    size_t piece = std::max<size_t>(size ? 1 + data[0] * 37 : 1, size / 64 + 1);

    // Caps the output at 8 MiB (8388608 bytes), so a small input that expands hugely cannot fill
    // the disk.
    Dictionary options{{FQExtractorOptionsMaxExtractedBytes, uint64_t(8) << 20}};
    uint64_t offset = 0;
    auto extractor = FQExtractor::initWithPath(dest, &options, &offset);
    if (!extractor)
        std::abort();
    for (size_t at = 0; at < size; at += piece) {
        // The last piece may be shorter: 1000 bytes starting with 2 go in pieces of 75, the last
        // of 25.
        size_t n = std::min(piece, size - at);
        std::promise<void> done;
        extractor->supplyBytes(Data(data + at, data + at + n),
                               [&](std::optional<Error>, bool) { done.set_value(); });
        done.get_future().get();
    }
    std::promise<void> finished;
    extractor->finishStreamWithCompletionBlock([&](std::optional<Error>) { finished.set_value(); });
    finished.get_future().get();
    extractor.reset();

    if (!onlyDestination(base))
        std::abort();
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return 0;
}
