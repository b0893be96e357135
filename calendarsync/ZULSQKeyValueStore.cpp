/*
 * Stores single values under text keys in one table of the schema's file. The typed getters and
 * setters share one select and one insert, whose fixed SQL lets the file reuse its cached
 * statements, and pass a lambda that fetches or binds the value. ZULSQFile keeps its schema
 * versions in such a store.
 */
#include "calendarsync/ZULSQKeyValueStore.h"

#include "calendarsync/ZULSQStatement.h"

#include <sqlite3.h>

// baseName_ is declared first and so is initialized first; name is already moved from when the SQL
// is built. The table name is not quoted and must be a plain identifier.
ZULSQKeyValueStore::ZULSQKeyValueStore(std::string name)
    : baseName_(std::move(name)),
      select_("select value from " + baseName_ + " where key = ?"),
      insert_("insert or replace into " + baseName_ + " (key, value) values (?, ?)") {}

void ZULSQKeyValueStore::createTables() {
    executeSql("create table if not exists " + baseName_ + " (key text unique, value text)");
}

// This is the store's key in the versions table; with another one, existing files would count as
// version 1.
std::string ZULSQKeyValueStore::instanceName() {
    return "ZULSQKeyValueStore:" + baseName_;
}

// A missing key yields no row, so fetch is not called and the getter's default stands.
template <class Fetch>
void ZULSQKeyValueStore::select(const std::string& key, Fetch fetch) {
    parseSqlAndRun(select_, [&](ZULSQStatement& statement) {
        statement.bindString(key);
        if (statement.step() == SQLITE_ROW)
            fetch(statement);
        return SQLITE_OK;
    });
}

// The key is bound before the value, in the order of the question marks. An existing key has its
// row replaced.
template <class Bind>
void ZULSQKeyValueStore::insert(const std::string& key, Bind bind) {
    parseSqlAndRun(insert_, [&](ZULSQStatement& statement) {
        statement.bindString(key);
        bind(statement);
        return statement.step();
    });
}

int32_t ZULSQKeyValueStore::getIntegerForKey(const std::string& key, int32_t defaultValue) {
    select(key, [&](ZULSQStatement& s) { defaultValue = s.fetchInteger(); });
    return defaultValue;
}

void ZULSQKeyValueStore::setInteger(int32_t value, const std::string& key) {
    insert(key, [&](ZULSQStatement& s) { s.bindInteger(value); });
}

double ZULSQKeyValueStore::getDoubleForKey(const std::string& key, double defaultValue) {
    select(key, [&](ZULSQStatement& s) { defaultValue = s.fetchDouble(); });
    return defaultValue;
}

void ZULSQKeyValueStore::setDouble(double value, const std::string& key) {
    insert(key, [&](ZULSQStatement& s) { s.bindDouble(value); });
}

std::string ZULSQKeyValueStore::getStringForKey(const std::string& key,
                                                const std::string& defaultValue) {
    std::string result = defaultValue;
    // A row whose value reads back as no text also leaves the default.
    select(key, [&](ZULSQStatement& s) {
        if (auto text = s.fetchString())
            result = *text;
    });
    return result;
}

void ZULSQKeyValueStore::setString(const std::string& value, const std::string& key) {
    insert(key, [&](ZULSQStatement& s) { s.bindString(value); });
}

std::vector<uint8_t> ZULSQKeyValueStore::getDataForKey(const std::string& key,
                                                       const std::vector<uint8_t>& defaultValue) {
    std::vector<uint8_t> result = defaultValue;
    select(key, [&](ZULSQStatement& s) {
        if (auto blob = s.fetchBlob())
            result = std::move(*blob);
    });
    return result;
}

void ZULSQKeyValueStore::setData(const std::vector<uint8_t>& value, const std::string& key) {
    insert(key, [&](ZULSQStatement& s) { s.bindBlob(value); });
}
