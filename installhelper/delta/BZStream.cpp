/*
 * Feeds a compressed patch block to bzip2 through a FILE whose reads call back into the patch
 * reader. BZOpen builds the chain, BZRead pulls decompressed bytes through it, and BZClose takes
 * it down; the BZStream itself is the FILE's cookie, so it must stay at one address until the FILE
 * is closed.
 */
#include "installhelper/delta/BZStream.h"

#include "installhelper/utilities/ZELog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace installhelper {

// Large enough that each compressed chunk bzip2 asks for costs one positioned read.
static constexpr size_t kStreamBufferSize = 65536;

static ssize_t readPatchBytes(void* cookie, char* buffer, size_t size) {
    auto* stream = static_cast<BZStream*>(cookie);
    if (stream->offset >= stream->patchSize)
        return 0;
    // Clamped to the patch's end: with patchSize 100 and offset 90, a request for 65536 bytes
    // becomes 10, and the next call returns 0 as end of file.
    size_t length = size_t(std::min<uint64_t>(size, stream->patchSize - stream->offset));
    ssize_t got = (*stream->reader)(stream->block, buffer, length, int64_t(stream->offset));
    if (got < 0)
        return -1;
    stream->offset += uint64_t(got);
    return got;
}

BZStreamPtr BZOpen(const PatchIOFunction& reader, int block, uint64_t patchSize, uint64_t start) {
    BZStreamPtr stream(new (std::nothrow) BZStream);
    if (!stream) {
        ZELog(kZELogLevelError, "BZOpen", "malloc of wrapper failed: %s\n", strerror(errno));
        return nullptr;
    }
    stream->block = block;
    stream->patchSize = patchSize;
    stream->start = start;
    stream->offset = start;
    stream->reader = &reader;
    // Only reading is supported. With no close callback, fclose leaves the cookie alone and
    // BZClose has to delete it.
    cookie_io_functions_t functions{readPatchBytes, nullptr, nullptr, nullptr};
    stream->file = fopencookie(stream.get(), "r", functions);
    if (!stream->file) {
        ZELog(kZELogLevelError, "BZOpen", "fropen failed: %s\n", strerror(errno));
        return nullptr;
    }
    // Must come before the first read on the FILE.
    setvbuf(stream->file, nullptr, _IOFBF, kStreamBufferSize);
    int status = BZ_OK;
    stream->bz = BZ2_bzReadOpen(&status, stream->file, 0, 0, nullptr, 0);
    if (!stream->bz || status != BZ_OK) {
        ZELog(kZELogLevelError, "BZOpen", "BZ2_bzReadOpen failed: %d\n", status);
        stream->bz = nullptr;
        return nullptr;
    }
    return stream;
}

ssize_t BZRead(BZStream* stream, void* buffer, int length) {
    int status = BZ_OK;
    int got = BZ2_bzRead(&status, stream->bz, buffer, length);
    // The stream's end is a success too, and its last read may give fewer bytes than asked for.
    if (status != BZ_OK && status != BZ_STREAM_END) {
        ZELog(kZELogLevelError, "BZRead", "BZ2_bzRead failed: %d\n", status);
        return -1;
    }
    return got;
}

void BZClose(BZStream* stream) {
    if (!stream)
        return;
    // Order matters: bzip2's handle uses the FILE, and the FILE uses the stream. Either may be
    // null when BZOpen gave up halfway.
    if (stream->bz) {
        int status = BZ_OK;
        BZ2_bzReadClose(&status, stream->bz);
    }
    if (stream->file)
        fclose(stream->file);
    delete stream;
}

} // namespace installhelper
