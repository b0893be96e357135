/*
 * Rebuilds the sort_map table, which gives each distinct name in the library a rank and a binary
 * sort key under one language's collation. The names are read and keyed with ICU first, then
 * sorted in memory, and only then is the table emptied and refilled in a transaction. Ranks are
 * relative to the whole set, so a new name means another full rebuild.
 */
#include "platform/medialib/SV3SortMap.h"

#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "platform/medialib/SVLog.h"

#include <algorithm>
#include <memory>
#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <unicode/uversion.h>
#include <vector>

namespace platform::medialib {

namespace {

// UNION drops repeats, so a name shared by an album and an artist is keyed and stored once.
constexpr const char* kNamesSQL =
    "SELECT title FROM item UNION SELECT name FROM album UNION SELECT name FROM artist UNION "
    "SELECT name FROM composer UNION SELECT name FROM genre UNION SELECT name FROM container";

struct CollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};

// Keys compare byte by byte in collation order, which is what lets the caller sort them as plain
// data. A name that does not convert from UTF-8 uses its raw bytes as the key.
Data sortKey(const UCollator* collator, const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    std::vector<UChar> text;
    // UTF-8 to UTF-16 through ICU's own conversion.
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, name.data(), int32_t(name.size()), &status);
    // The measuring call reports a buffer overflow by design, and ICU functions do nothing when
    // entered with a failure status, so it must be reset before the real conversion.
    status = U_ZERO_ERROR;
    text.resize(size_t(length) + 1);
    u_strFromUTF8(text.data(), int32_t(text.size()), &length, name.data(), int32_t(name.size()),
                  &status);
    if (U_FAILURE(status))
        return Data(name.begin(), name.end());
    Data key(64);
    int32_t needed =
        ucol_getSortKey(collator, text.data(), length, key.data(), int32_t(key.size()));
    // ucol_getSortKey returns the size it needs even when the buffer is too small. A key of 90
    // bytes fails to fit the first 64, so the buffer grows to 90 and the call is repeated.
    if (needed > int32_t(key.size())) {
        key.resize(size_t(needed));
        needed = ucol_getSortKey(collator, text.data(), length, key.data(), needed);
    }
    key.resize(size_t(std::max(needed, 0)));
    return key;
}

} // namespace

std::string SV3SortMap::icuVersion() {
    UVersionInfo icu, unicode;
    u_getVersion(icu);
    u_getUnicodeVersion(unicode);
    char icuText[U_MAX_VERSION_STRING_LENGTH], unicodeText[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(icu, icuText);
    u_versionToString(unicode, unicodeText);
    return std::string("ICU ") + icuText + ", Unicode " + unicodeText;
}

bool SV3SortMap::rebuild(SV3DatabaseConnection& connection, const std::string& language) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, CollatorCloser> collator(ucol_open(language.c_str(), &status));
    // U_FAILURE ignores warnings, so a language for which ICU falls back to a more general
    // collation is still accepted.
    if (U_FAILURE(status) || !collator) {
        SVLogForCategory(SVLogCategoryGeneral)
            .error("No collation for language %{public}s: %{public}s", language,
                   u_errorName(status));
        return false;
    }
    auto names = connection.executeQuery(kNamesSQL);
    if (!names)
        return false;
    std::vector<std::pair<Data, std::string>> keyed;
    if (!names->enumerateRowsWithBlock([&](const SV3DatabaseRow& row, size_t, bool*) {
            std::string name = row.stringForColumn(0);
            // std::move is only a cast here; the text is taken inside emplace_back, after sortKey
            // has read it.
            keyed.emplace_back(sortKey(collator.get(), name), std::move(name));
        }))
        return false;
    // Pairs compare by key and then by name, so names with equal keys still get a repeatable
    // order.
    std::sort(keyed.begin(), keyed.end());
    return connection.performTransactionWithBlock([&] {
        if (!connection.executeUpdate("DELETE FROM sort_map"))
            return false;
        int64_t order = 0;
        // The counter is raised before use, so ranks run from 1 without gaps.
        for (auto& [key, name] : keyed)
            if (!connection.executeUpdate(
                    "INSERT OR REPLACE INTO sort_map (name, name_order, sort_key) VALUES (?, ?, ?)",
                    {Value(name), Value(static_cast<long long>(++order)), Value(key)}, nullptr))
                return false;
        return true;
    });
}

} // namespace platform::medialib
