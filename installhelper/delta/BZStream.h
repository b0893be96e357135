#pragma once

#include <bzlib.h>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/types.h>

namespace installhelper {

// One of the applier's I/O callbacks: (operation, buffer, length, offset) gives the bytes
// moved, or a negative value.
using PatchIOFunction =
    std::function<ssize_t(int operation, void* buffer, size_t length, int64_t offset)>;

inline constexpr int kPatchOpReadOld = 1;
inline constexpr int kPatchOpWriteNew = 2;
inline constexpr int kPatchOpReadHeader = 3;
inline constexpr int kPatchBlockControl = 4;
inline constexpr int kPatchBlockDiff = 5;
inline constexpr int kPatchBlockExtra = 6;

// A compressed block of a patch, decompressed as a stream straight from the patch reader.
struct BZStream {
    int block = 0;
    uint64_t patchSize = 0;
    uint64_t start = 0;
    uint64_t offset = 0;
    const PatchIOFunction* reader = nullptr;
    FILE* file = nullptr;
    BZFILE* bz = nullptr;
};

void BZClose(BZStream* stream);

struct BZStreamCloser {
    void operator()(BZStream* stream) const { BZClose(stream); }
};
using BZStreamPtr = std::unique_ptr<BZStream, BZStreamCloser>;

// The reader must outlive the stream. Reads never go past patchSize.
BZStreamPtr BZOpen(const PatchIOFunction& reader, int block, uint64_t patchSize, uint64_t start);

// The bytes decompressed (fewer only at the block's end), or -1.
ssize_t BZRead(BZStream* stream, void* buffer, int length);

} // namespace installhelper
