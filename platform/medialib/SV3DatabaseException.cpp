/*
 * Carries a SQLite result code and its text as an exception, and decides which codes are raised.
 */
#include "platform/medialib/SV3DatabaseException.h"

#include <sqlite3.h>

namespace platform::medialib {

SV3DatabaseException::SV3DatabaseException(int sqliteCode, const std::string& description)
    : std::runtime_error(description), sqliteCode_(sqliteCode), description_(description) {}

bool SV3DatabaseException::raisesFor(int sqliteCode) {
    // Extended codes keep the primary one in the low byte: 522 & 0xff is 10, SQLITE_IOERR.
    const int primary = sqliteCode & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_IOERR || primary == SQLITE_NOTADB;
}

} // namespace platform::medialib
