#pragma once

#include "platform/caldb/CalendarDatabase.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace caldbtest {

// A fresh device root with the calendar file opened as client "A".
class CalDatabaseFixture : public ::testing::Test {
protected:
    void SetUp() override;

    CalDatabaseRef open(const std::string& client);
    void save(const CalDatabaseRef& db);
    // A saved event in the default local calendar.
    CalEventRef addEvent(const CalDatabaseRef& db, const std::string& uid);
    std::string dbPath() const;

    testsupport::TempDir root_{"caldb"};
    CalDatabaseRef db_;
};

// Runs caldb_client with the arguments on the fixture's root; its exit status and output.
struct ClientRun {
    int status = -1;
    std::string output;
};
ClientRun runClient(const std::vector<std::string>& args);

std::vector<int64_t> rows(const std::vector<CalRecordIDRef>& ids);

} // namespace caldbtest
