/*
 * Sets up a real library in a temporary folder for each test and lets the test write and read its
 * tables with plain SQL. SetUp has to succeed before a helper is used, since they all go through
 * the library it creates. exec borrows a writing connection and count a reading one, each for the
 * length of a single block. Rows are added table by table, so a test can leave out the ones whose
 * absence matters to it.
 */
#pragma once

#include "platform/foundation/DevicePath.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3Tunestack.h"
#include "tests/platform/medialib/MedialibTestSupport.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace medialibtest {

// A coerced library in a fresh device root, with helpers that write rows directly.
class LibraryFixture : public LibraryFolder {
protected:
    void SetUp() override {
        // This and the device root are set outside the library object, so they come before it is
        // created.
        platform::medialib::SV3Tunestack::disableAutomaticDatabaseValidation();
        platform::setDeviceRoot(dir_.file("root"));
        library = platform::medialib::SV3Tunestack::initWithPath(libraryPath());
        platform::Error error;
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test works
        // on a library that could not be prepared.
        ASSERT_TRUE(library->coerceValidDatabaseWithError(&error)) << error.description();
    }
    void exec(const std::string& sql, const std::vector<platform::Value>& parameters = {}) {
        library->databaseConnectionAllowingWrites(true, [&](SV3DatabaseConnection& c) {
            platform::Error error;
            // A failed statement is recorded with its SQL and the test goes on.
            EXPECT_TRUE(c.executeUpdate(sql, parameters, &error))
                << sql << ": " << error.description();
        });
    }
    int64_t count(const std::string& sql) {
        int64_t value = 0;
        // The number leaves the block through a captured local, which relies on the block having
        // run before the call returns.
        library->databaseConnectionAllowingWrites(
            false, [&](SV3DatabaseConnection& c) { value = scalar(c, sql); });
        return value;
    }
    // A track with its item row only; stats, store and extra rows are added where a test
    // needs them.
    void addTrack(int64_t pid, const std::string& title, int64_t baseLocation = 0) {
        // int64_t is not the same type as long long on every platform, so the casts settle which
        // Value constructor is taken.
        exec("INSERT INTO item (item_pid, title, base_location_id) VALUES (?, ?, ?)",
             {platform::Value(static_cast<long long>(pid)), platform::Value(title),
              platform::Value(static_cast<long long>(baseLocation))});
    }
    void addStore(int64_t pid, int64_t syncID) {
        exec("INSERT INTO item_store (item_pid, sync_id) VALUES (?, ?)",
             {platform::Value(static_cast<long long>(pid)),
              platform::Value(static_cast<long long>(syncID))});
    }
    void addStats(int64_t pid, int64_t rating, bool hidden) {
        // The flag is stored as the integer 1 or 0, so SQL can compare it as a number.
        exec("INSERT INTO item_stats (item_pid, user_rating, hidden) VALUES (?, ?, ?)",
             {platform::Value(static_cast<long long>(pid)),
              platform::Value(static_cast<long long>(rating)), platform::Value(hidden ? 1 : 0)});
    }
    std::shared_ptr<platform::medialib::SV3Tunestack> library;
};

} // namespace medialibtest
