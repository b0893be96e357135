#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::medialib {

// The library file's layout, versioned by PRAGMA user_version.
class SV3Schema {
public:
    static constexpr int64_t kCurrentVersion = 1;

    // The statements that make version 1 from nothing (or from a file of version 0 that
    // holds some of it already).
    static const std::vector<std::string>& createStatements();
    // One "CREATE INDEX" text per index; each names its index once, as a whole word.
    static const std::vector<std::string>& indexStatements();

    struct SystemPlaylistName {
        int64_t distinguishedKind;
        const char* language;
        const char* name;
    };
    // The names the system playlists carry in each language; English stands in for any
    // other.
    static const std::vector<SystemPlaylistName>& systemPlaylistNames();
    static std::string systemPlaylistName(int64_t distinguishedKind, const std::string& language);
};

} // namespace platform::medialib
