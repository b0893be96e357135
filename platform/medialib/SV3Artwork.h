#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::medialib {

class SV3DatabaseConnection;
class SV3Entity;
class SV3Tunestack;

// Clean-up option bits (cleanupArtworkWithOptions).
enum SV3ArtworkCleanupOption : unsigned {
    SV3ArtworkCleanupTokensOfMissingEntities = 0x2,
    SV3ArtworkCleanupUnreferencedArtwork = 0x4,
    SV3ArtworkCleanupUnknownFiles = 0x8,
    SV3ArtworkCleanupStaleBestTokens = 0x10,
};

// A library's artwork: token rows per entity, the originals under the artwork directory at
// a path made from the token, and the best token per entity and artwork type.
class SV3Artwork {
public:
    static std::string directory(const SV3Tunestack& library);
    // Two hex digits, a slash and sixteen: a hash of the token, so no token leaves the folder.
    static std::string relativePathFromToken(const std::string& token);
    static bool hasOriginalArtwork(const SV3Tunestack& library, const std::string& token);
    static std::string tokenForChapterArtwork(int64_t persistentID, double seconds);

    static bool importArtworkToken(int64_t persistentID, int64_t entityType,
                                   const std::string& token, int64_t artworkType,
                                   int64_t sourceType, SV3DatabaseConnection& connection);
    // Available: the highest source's token whose original is imported; fetchable: the
    // highest source's token. No tokens left: the row goes.
    static bool updateBestArtworkToken(int64_t persistentID, int64_t entityType,
                                       int64_t artworkType, double retrievalTime,
                                       SV3DatabaseConnection& connection);
    // The original is on disk already: make sure its row and the best tokens say so.
    static bool importExistingOriginalArtwork(SV3Tunestack& library, const std::string& token,
                                              int64_t artworkType, int64_t sourceType,
                                              int64_t mediaType);
    static bool importExistingOriginalArtwork(SV3Tunestack& library, const std::string& token,
                                              int64_t artworkType, int64_t sourceType,
                                              int64_t mediaType, SV3DatabaseConnection& connection);
    // Copies a regular file (never a link) to the token's path and records it.
    static bool importOriginalArtworkFromFile(SV3Tunestack& library, const std::string& path,
                                              const std::string& token, int64_t artworkType,
                                              int64_t sourceType, int64_t mediaType);
    // Copies what an open file descriptor reads, from its start, to the token's path and
    // records it in the connection's transaction; the caller checked what it opened.
    static bool importOriginalArtworkFromDescriptor(SV3Tunestack& library, int fd,
                                                    const std::string& token, int64_t artworkType,
                                                    int64_t sourceType, int64_t mediaType,
                                                    SV3DatabaseConnection& connection);
    // The token of an entity's artwork of one type from one source, if any.
    static std::optional<std::string> tokenForSource(SV3Tunestack& library, int64_t persistentID,
                                                     int64_t entityType, int64_t artworkType,
                                                     int64_t sourceType);
    static bool cleanupArtworkWithOptions(SV3Tunestack& library, unsigned options,
                                          SV3DatabaseConnection& connection);
    static bool cleanupArtworkWithOptions(SV3Tunestack& library, unsigned options);

private:
    static bool recordOriginal(const std::string& token, SV3DatabaseConnection& connection);
};

std::string SV3ArtworkDirectory(const SV3Tunestack& library);
std::string SV3ArtworkRelativePathFromToken(const std::string& token);
bool SV3ArtworkHasOriginalArtwork(const SV3Tunestack& library, const std::string& token);
std::string SV3ArtworkTokenForChapterArtwork(int64_t persistentID, double seconds);

} // namespace platform::medialib
