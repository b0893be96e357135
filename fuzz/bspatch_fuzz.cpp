#include "installhelper/delta/PatchFile.h"

#include <algorithm>
#include <bzlib.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace installhelper;

static constexpr uint64_t kMaxNewSize = 1 << 20;
static constexpr unsigned kMaxControlSize = 4 << 20;

// Zero triples cost time in proportion to the control stream, and a few hundred bytes of
// bzip2 expand to gigabytes of them; such inputs would only time out.
static bool controlFitsTheBudget(const uint8_t* patch, size_t size) {
    static std::vector<char> out(kMaxControlSize);
    unsigned length = kMaxControlSize;
    return BZ2_bzBuffToBuffDecompress(out.data(), &length,
                                      const_cast<char*>(reinterpret_cast<const char*>(patch)),
                                      unsigned(size), 0, 0) != BZ_OUTBUFF_FULL;
}

static ssize_t readAt(const uint8_t* from, size_t size, void* buffer, size_t length,
                      int64_t offset) {
    if (offset < 0 || uint64_t(offset) > size)
        return -1;
    size_t n = std::min(length, size - size_t(offset));
    memcpy(buffer, from + offset, n);
    return ssize_t(n);
}

// Input: two bytes of old-file length, the old file, then the patch. No write may land past
// the new size the patch announces.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    size_t oldSize = std::min<size_t>(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
    const uint8_t* old = data + 2;
    const uint8_t* patch = old + oldSize;
    size_t patchSize = size - 2 - oldSize;
    uint64_t newSize = 0;
    if (patchSize >= 32)
        for (int i = 7; i >= 0; --i)
            newSize = newSize << 8 | patch[24 + i];
    if (newSize > kMaxNewSize)
        return 0;
    if (patchSize > 32 && !controlFitsTheBudget(patch + 32, patchSize - 32))
        return 0;
    std::string out;
    PatchIOFunction oldReader = [&](int, void* buffer, size_t length, int64_t offset) {
        return readAt(old, oldSize, buffer, length, offset);
    };
    PatchIOFunction patchReader = [&](int, void* buffer, size_t length, int64_t offset) {
        return readAt(patch, patchSize, buffer, length, offset);
    };
    PatchIOFunction newWriter = [&](int, void* buffer, size_t length, int64_t offset) {
        if (offset < 0 || uint64_t(offset) + length > newSize)
            std::abort();
        if (out.size() < size_t(offset) + length)
            out.resize(size_t(offset) + length);
        memcpy(out.data() + offset, buffer, length);
        return ssize_t(length);
    };
    bool ok = patchFile(oldReader, patchReader, patchSize, newWriter);
    if (ok && out.size() != newSize)
        std::abort();
    return 0;
}
