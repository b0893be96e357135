/*
 * Gives tests a database path in a temporary folder, a way to open it for writing and a way to
 * read one number from it. The helpers record failures without stopping the test, so they still
 * return something after one.
 */
#pragma once

#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace medialibtest {

using platform::medialib::SV3DatabaseConnection;

// A library file in a fresh folder.
class LibraryFolder : public ::testing::Test {
protected:
    std::string libraryPath() const { return dir_.file("Library.db"); }
    testsupport::TempDir dir_{"medialib"};
};

// After a failed open the empty pointer is still returned, so a caller checks it before using it.
inline std::shared_ptr<SV3DatabaseConnection> openWriter(const std::string& path) {
    platform::Error error;
    auto c = SV3DatabaseConnection::open(path, true, &error);
    EXPECT_TRUE(c) << error.description();
    return c;
}

// The first column of the first row, as an integer (0 when there is none).
inline int64_t scalar(SV3DatabaseConnection& c, const std::string& sql) {
    int64_t value = 0;
    auto result = c.executeQuery(sql);
    // A query that cannot run also yields 0, but unlike an empty result it marks the test as
    // failed.
    EXPECT_TRUE(result) << sql << ": " << c.sqliteError().description();
    if (result)
        result->enumerateRowsWithBlock(
            [&value](const platform::medialib::SV3DatabaseRow& row, size_t, bool* stop) {
                // Without the stop below, each later row would overwrite the value and the last
                // one would win.
                value = row.int64ForColumn(0);
                *stop = true;
            });
    return value;
}

} // namespace medialibtest
