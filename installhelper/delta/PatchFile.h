#pragma once

#include "installhelper/delta/BZStream.h"

#include <cstdint>

namespace installhelper {

inline constexpr size_t kPatchChunkSize = 65536;

// Applies a BSDIFF40 patch through the three callbacks, in chunks of kPatchChunkSize. No
// control triple may write past the new size the header announces.
bool patchFile(const PatchIOFunction& oldReader, const PatchIOFunction& patchReader,
               uint64_t patchSize, const PatchIOFunction& newWriter);

// Applies the patch at patchPath to oldPath, writing the new file to outFd (the caller's, left
// open). 0 on success, -1 on failure.
int patch_file(const char* oldPath, const char* patchPath, int outFd);

} // namespace installhelper
