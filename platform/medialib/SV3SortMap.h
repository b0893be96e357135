#pragma once

#include <string>

namespace platform::medialib {

class SV3DatabaseConnection;

// The order names sort in, for the library's language: each distinct name of the library
// with its collation key and its rank by that key.
class SV3SortMap {
public:
    // The collation's ICU and Unicode versions, as stored beside the map.
    static std::string icuVersion();
    // Replaces the map on the connection (inside its transaction, if one is open).
    static bool rebuild(SV3DatabaseConnection& connection, const std::string& language);
};

} // namespace platform::medialib
