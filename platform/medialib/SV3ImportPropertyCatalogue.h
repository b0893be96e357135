#pragma once

#include "platform/medialib/SV3ImportPropertyKey.h"

#include <span>

namespace platform::medialib {

enum class SV3ImportEntity { Track, Container };
// How the session reads a key: the getter it calls, or the playlist's members.
enum class SV3ImportValueKind { Integer, String, Data, TrackList };

// One stored key: where its value goes.
struct SV3ImportPropertyRow {
    SVImportPropertyKey key;
    SV3ImportEntity entity;
    const char* table;
    const char* column;
    SV3ImportValueKind kind;
};

// Every key the import items answer: the stored ones with their column, the others listed as
// ignored, so that a key is never dropped by accident.
class SV3ImportPropertyCatalogue {
public:
    static std::span<const SV3ImportPropertyRow> rows();
    static std::span<const SVImportPropertyKey> ignoredKeys();
    // Null for an ignored or unknown key.
    static const SV3ImportPropertyRow* rowForKey(SVImportPropertyKey key);
    static bool isIgnored(SVImportPropertyKey key);
};

} // namespace platform::medialib
