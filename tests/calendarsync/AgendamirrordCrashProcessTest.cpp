// agendamirrord killed or told to end in the middle of the phone's delta: what the phone heard
// taken is in the calendar database and the record map (after SIGTERM the two agree on every
// event), and the phone's next session, which sends what it did not hear taken, leaves every
// event there once.
#include "platform/caldb/CalRecordID.h"
#include "platform/caldb/CalendarItemFunctions.h"
#include "tests/calendarsync/AgendamirrordFixture.h"
#include "tools/phone/PhoneAgenda.h"

#include <gtest/gtest.h>
#include <map>
#include <sqlite3.h>

namespace agendatest {
namespace {

using platform::Data;
namespace agenda = phone::agenda;

constexpr const char* kCalendar = "CAL-DELTA";

std::string uidOf(int i) {
    return "delta-ev-" + std::to_string(i);
}

Data eventRecord(int i) {
    agenda::ICSRecord ics;
    ics.calendarUUID = kCalendar;
    ics.syncID = uidOf(i);
    ics.ics =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\nUID:" + uidOf(i) +
        "\r\nSUMMARY:Delta " + std::to_string(i) +
        "\r\nDTSTART:20400101T100000Z\r\nDTEND:20400101T110000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    return agenda::envelope(ics);
}

// The record map's rows for events, by row of the event: how often each is named.
std::map<int64_t, int> mappedEventRows(const std::string& path) {
    std::map<int64_t, int> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT entityRowID FROM record WHERE entityType = 2", -1, &stmt,
                               nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW)
                ++rows[sqlite3_column_int64(stmt, 0)];
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
}

class AgendamirrordCrashProcessTest : public AgendamirrordFixture,
                                      public ::testing::WithParamInterface<int> {
protected:
    bool start(const std::string& session) {
        return testsupport::waitUntil(
            [&] {
                return step(Dictionary{{"kz", "start"},
                                       {"session", session},
                                       {"reset", false},
                                       {"watchSends", false}});
            },
            std::chrono::seconds(60));
    }
    Dictionary change(const std::string& session, const std::string& id, const Data& data) {
        return Dictionary{{"kz", "change"},
                          {"session", session},
                          {"objectIdentifier", id},
                          {"type", int64_t(1)},
                          {"data", data}};
    }
    std::string recordMapFile() const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(device_.root()))
            if (entry.path().filename() == "RecordMap.db" &&
                entry.path().parent_path().filename() == "AgendakitSync")
                return entry.path().string();
        return {};
    }
    // Each of the first `count` events: how often the calendar holds it, and how often the
    // record map names its row.
    struct Held {
        int inDatabase = 0;
        int inMap = 0;
    };
    std::vector<Held> held(int count) const {
        std::vector<Held> out(static_cast<size_t>(count), Held{});
        const auto mapped = mappedEventRows(recordMapFile());
        auto db = CalDatabaseCreateWithOptions(6);
        auto calendar = db ? CalDatabaseCopyCalendarWithUUID(db, kCalendar) : nullptr;
        if (!calendar)
            return out;
        for (const auto& event : CalCalendarCopyEvents(calendar)) {
            const auto uid = CalCalendarItemCopyUniqueIdentifier(event).value_or("");
            for (int i = 0; i < count; ++i) {
                if (uid != uidOf(i))
                    continue;
                ++out[size_t(i)].inDatabase;
                auto id = CalEntityCopyRecordID(event);
                if (auto it = id ? mapped.find(CalRecordIDGetRowID(id)) : mapped.end();
                    it != mapped.end())
                    out[size_t(i)].inMap += it->second;
            }
        }
        return out;
    }
};

TEST_P(AgendamirrordCrashProcessTest, AnEndInTheMiddleOfADeltaLosesNothingThePhoneHeardTaken) {
    const int signo = GetParam();
    constexpr int kEvents = 800, kKillAt = 400;
    startController();
    ASSERT_TRUE(start("setup"));
    ASSERT_TRUE(step(change("setup", "acct-delta",
                            agenda::envelope(agenda::StoreRecord{
                                .name = "Mail", .accountPersistentID = "acct-delta"}))));
    ASSERT_TRUE(
        step(change("setup", kCalendar,
                    agenda::envelope(agenda::CalendarRecord{
                        .uuid = kCalendar, .storePersistentID = "acct-delta", .title = "Delta"}))));
    ASSERT_TRUE(step(Dictionary{{"kz", "end"}, {"session", "setup"}, {"state", "finished"}}));
    ASSERT_TRUE(logShows("Recv complete with error: None"));

    // The phone sends each change once the one before it was taken; the daemon dies right
    // after the change at kKillAt went out.
    ASSERT_TRUE(start("delta-1"));
    int taken = 0;
    for (; taken < kEvents; ++taken) {
        auto id = link_->sendMessage(kService, change("delta-1", uidOf(taken), eventRecord(taken)));
        ASSERT_TRUE(id.ok());
        if (taken == kKillAt) {
            const pid_t pid = device_.servicePid(kLabel);
            ASSERT_GT(pid, 0);
            ASSERT_EQ(kill(pid, signo), 0);
            ASSERT_TRUE(testsupport::waitUntil([&] { return device_.servicePid(kLabel) != pid; }));
        }
        auto ack = link_->ackFor(*id, taken >= kKillAt ? std::chrono::seconds(2)
                                                       : phone::PhoneLink::kWait);
        if (!ack || !ack->ok)
            break;
    }
    ASSERT_GE(taken, kKillAt) << "the phone heard every change taken before the kill";
    ASSERT_LE(taken, kKillAt + 1);
    const auto afterEnd = held(kEvents);
    for (int i = 0; i < kEvents; ++i) {
        SCOPED_TRACE(uidOf(i));
        if (i < taken) {
            EXPECT_EQ(afterEnd[size_t(i)].inDatabase, 1);
            EXPECT_EQ(afterEnd[size_t(i)].inMap, 1);
        } else if (signo == SIGTERM) {
            EXPECT_EQ(afterEnd[size_t(i)].inMap, afterEnd[size_t(i)].inDatabase);
        }
    }

    // The phone's next session sends what it did not hear taken.
    ASSERT_TRUE(start("delta-2"));
    for (int i = taken; i < kEvents; ++i)
        ASSERT_TRUE(step(change("delta-2", uidOf(i), eventRecord(i)))) << uidOf(i);
    ASSERT_TRUE(step(Dictionary{{"kz", "end"}, {"session", "delta-2"}, {"state", "finished"}}));
    const auto afterAll = held(kEvents);
    for (int i = 0; i < kEvents; ++i) {
        SCOPED_TRACE(uidOf(i));
        EXPECT_EQ(afterAll[size_t(i)].inDatabase, 1);
        EXPECT_EQ(afterAll[size_t(i)].inMap, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, AgendamirrordCrashProcessTest,
                         ::testing::Values(SIGKILL, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGKILL ? "kill9" : "sigterm");
                         });

} // namespace
} // namespace agendatest
