/*
 * Sorts one line of integrity check text into a fault: a line that names an index becomes a
 * repairable index fault, and any other becomes an unknown fault that keeps the whole line.
 */
#include "songlibrary/Daemon/recovery/SVDDatabaseIntegrityFault.h"

#include "songlibrary/Daemon/recovery/SVDIndexIntegrityFault.h"
#include "songlibrary/Daemon/recovery/SVDUnknownIntegrityFault.h"

namespace songvaultd {

namespace {

bool isWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The first "index (\w+)" match's word; empty when none.
std::string indexNameInLine(const std::string& line) {
    const std::string marker = "index ";
    // For "row 7 missing from index song_title" the word after the marker is "song_title". When no
    // word character follows, the search goes on one character later: 'index "a" in index b' skips
    // the first marker, where a quote follows, and gives "b".
    for (size_t at = line.find(marker); at != std::string::npos; at = line.find(marker, at + 1)) {
        size_t end = at + marker.size();
        while (end < line.size() && isWordCharacter(line[end]))
            ++end;
        if (end > at + marker.size())
            return line.substr(at + marker.size(), end - at - marker.size());
    }
    return {};
}

} // namespace

std::shared_ptr<SVDDatabaseIntegrityFault>
SVDDatabaseIntegrityFault::faultForLine(const std::string& line,
                                        const std::vector<std::string>& indexStatements) {
    const std::string index = indexNameInLine(line);
    if (!index.empty())
        return std::make_shared<SVDIndexIntegrityFault>(index, indexStatements);
    return std::make_shared<SVDUnknownIntegrityFault>(line);
}

} // namespace songvaultd
