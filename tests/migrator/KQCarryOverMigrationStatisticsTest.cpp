/*
 * Checks how the migration statistics message is written to and read from protobuf wire bytes, and
 * how it compares, copies, merges and turns into a dictionary. Presence runs through the tests: a
 * setter marks its field as present, and writing, equality and the dictionary go by that mark
 * rather than by the value. Expected bytes are spelled out by hand, so a changed tag or field
 * order shows up as a byte difference. The last test exchanges the same message with a libprotobuf
 * class in both directions.
 */
#include "migrator/KQCarryOverMigrationStatistics.h"

#include "migration_statistics.pb.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using carryover::KQCarryOverMigrationStatistics;
using Bytes = std::vector<uint8_t>;
using platform::protobuf::PBDataReader;

// Copies into a plain vector so that gtest can compare the result with a byte list and print both
// on a mismatch.
Bytes bytesOf(const KQCarryOverMigrationStatistics& m) {
    platform::Data d = m.data();
    return Bytes(d.begin(), d.end());
}

TEST(KQCarryOverMigrationStatisticsTest, WritesPresentFieldsInTagOrder) {
    struct Case {
        const char* name;
        std::function<void(KQCarryOverMigrationStatistics&)> fill;
        Bytes bytes;
    };
    const Case cases[] = {
        {"duration and crash count",
         [](auto& m) {
             // Set in reverse of the expected output, so the order cannot come from the calls. A
             // key byte is tag * 8 + wire type: 0x10 is tag 2 as a varint, followed by 0x5A for
             // 90, and 0x20 is tag 4, followed by 2.
             m.setPluginCrashCount(2);
             m.setDuration(90);
         },
         {0x10, 0x5A, 0x20, 0x02}},
        // Bit 5 is tag 5's, bit 4 tag 6's: tag order wins.
        {"watchdog before returned-false",
         [](auto& m) {
             m.setPluginReturnedFalseCount(1);
             m.setPluginWatchdogCount(3);
         },
         {0x28, 0x03, 0x30, 0x01}},
        {"present false bool", [](auto& m) { m.setMigratedFromBackup(false); }, {0x48, 0x00}},
        {"a value without its bit",
         [](auto& m) {
             // The setter turns the presence bit on. Turning it off again leaves nothing to write,
             // although the value was set to true.
             m.setMigratedFromBackup(true);
             m.setHas(KQCarryOverMigrationStatistics::kHasMigratedFromBackup, false);
         },
         {}},
        {"string between 6 and 8",
         [](auto& m) {
             // 0x3A is tag 7 with wire type 2, so a length of 2 precedes the two characters. The
             // zero count is still written as 0x30 0x00, because it was set.
             m.setMigratedAfterUpgrade(true);
             m.setBuildMigratedFrom(std::make_shared<const std::string>("A1"));
             m.setPluginReturnedFalseCount(0);
         },
         {0x30, 0x00, 0x3A, 0x02, 'A', '1', 0x40, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KQCarryOverMigrationStatistics m;
        c.fill(m);
        EXPECT_EQ(bytesOf(m), c.bytes);
        // data() and writeTo() have to give the same bytes, so each case goes through both.
        platform::protobuf::PBDataWriter writer;
        m.writeTo(writer);
        EXPECT_EQ(Bytes(writer.data().begin(), writer.data().end()), c.bytes);
    }
}

TEST(KQCarryOverMigrationStatisticsTest, ReadsTheDeclaredQuirks) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool ok;
        std::function<void(const KQCarryOverMigrationStatistics&)> check;
    };
    // Keys here use tag * 8 + wire type as well. 0x60 is tag 12 as a varint, whose value FF 01
    // (255) has to be consumed whole before 0x10 can be read as a key. 0x67 is tag 12 with wire
    // type 7, which has no defined length, so the read fails before it reaches the duration. 0x0C
    // has wire type 4, end of group: the read succeeds there and leaves the crash count behind it
    // unread.
    const Case cases[] = {
        {"field 2 keeps its low 32 bits",
         {0x10, 0x85, 0x80, 0x80, 0x80, 0x10},
         true,
         [](const auto& m) {
             // The five varint bytes hold 5 + (0x10 << 28), which is 0x100000005. Cut to 32 bits,
             // that leaves 5.
             EXPECT_TRUE(m.hasDuration());
             EXPECT_EQ(m.duration(), 5u);
         }},
        {"bool varint 2 is true",
         {0x50, 0x02},
         true,
         [](const auto& m) { EXPECT_TRUE(m.migratedFromBackupSourceDifferentDevice()); }},
        {"field 3 with wire type 2 still reads a varint",
         {0x1A, 0x07, 0x20, 0x01},
         true,
         [](const auto& m) {
             // 0x1A announces a length-delimited field 3. Taken as a length, 7 would run past the
             // end of the input. Taken as a varint, it is the value, and 0x20 0x01 follows as the
             // next field.
             EXPECT_EQ(m.fastPluginDuration(), 7u);
             EXPECT_EQ(m.pluginCrashCount(), 1u);
         }},
        {"unknown field 12 is skipped",
         {0x60, 0xFF, 0x01, 0x10, 0x04},
         true,
         [](const auto& m) { EXPECT_EQ(m.duration(), 4u); }},
        {"an unskippable field fails",
         {0x67, 0x10, 0x04},
         false,
         [](const auto& m) { EXPECT_FALSE(m.hasDuration()); }},
        {"end inside a varint",
         {0x20, 0x85},
         false,
         [](const auto& m) {
             // The field is marked present although its value was cut off, and it reads as 0.
             // After a failed read, presence therefore does not show that a value arrived; the
             // return value has to be checked.
             EXPECT_TRUE(m.hasPluginCrashCount());
             EXPECT_EQ(m.pluginCrashCount(), 0u);
         }},
        {"the last of a repeated field wins, the string too",
         {0x10, 0x01, 0x3A, 0x01, 'x', 0x10, 0x02, 0x3A, 0x01, 'y'},
         true,
         [](const auto& m) {
             EXPECT_EQ(m.duration(), 2u);
             // Stops this check before a null string would be dereferenced.
             ASSERT_TRUE(m.hasBuildMigratedFrom());
             EXPECT_EQ(*m.buildMigratedFrom(), "y");
         }},
        {"end of group stops the read",
         {0x10, 0x01, 0x0C, 0x20, 0x01},
         true,
         [](const auto& m) { EXPECT_FALSE(m.hasPluginCrashCount()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KQCarryOverMigrationStatistics m;
        PBDataReader reader(c.bytes);
        EXPECT_EQ(m.readFrom(reader), c.ok);
        // Runs after failed reads too, since the state they leave behind is part of what is
        // tested.
        c.check(m);
    }
}

// readFrom() does not reset the message first. A caller that wants just the stream's content has
// to start from a new message.
TEST(KQCarryOverMigrationStatisticsTest, ReadingKeepsFieldsTheStreamDoesNotCarry) {
    KQCarryOverMigrationStatistics m;
    m.setPluginWatchdogCount(9);
    Bytes bytes = {0x10, 0x01};
    PBDataReader reader(bytes);
    ASSERT_TRUE(m.readFrom(reader));
    EXPECT_EQ(m.pluginWatchdogCount(), 9u);
    EXPECT_EQ(m.duration(), 1u);
}

TEST(KQCarryOverMigrationStatisticsTest, EqualityAndHash) {
    KQCarryOverMigrationStatistics a, b;
    // The two timestamps share their low 32 bits (7) and differ above them. Their hashes are
    // expected to collide, so equal hashes do not prove equality and isEqual() has to compare the
    // full 64 bits.
    a.setTimestamp(0x100000007ull);
    b.setTimestamp(0x200000007ull);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(a.isEqual(b));

    // Values behind absent bits do not count.
    KQCarryOverMigrationStatistics c, d;
    c.setDuration(5);
    c.setHas(KQCarryOverMigrationStatistics::kHasDuration, false);
    EXPECT_TRUE(c.isEqual(d));
    EXPECT_EQ(c.hash(), d.hash());

    // Present false differs from absent.
    d.setMigratedFromBackup(false);
    EXPECT_FALSE(c.isEqual(d));

    struct Derived : KQCarryOverMigrationStatistics {};
    Derived e;
    EXPECT_FALSE(d.isEqual(e));
    EXPECT_FALSE(e.isEqual(d));
}

// copyTo() and mergeFrom() transfer the fields present in the source and leave the target's other
// fields as they were, so neither makes the target an exact copy.
TEST(KQCarryOverMigrationStatisticsTest, CopyAndMergeNeverClear) {
    KQCarryOverMigrationStatistics source, target;
    source.setDuration(3);
    target.setPluginCrashCount(1);
    target.setBuildMigratedFrom(std::make_shared<const std::string>("old"));
    source.copyTo(target);
    EXPECT_EQ(target.duration(), 3u);
    EXPECT_EQ(target.pluginCrashCount(), 1u);
    EXPECT_EQ(*target.buildMigratedFrom(), "old");

    auto copy = target.copyWithZone();
    EXPECT_TRUE(copy->isEqual(target));
    // Compares the pointers, not the text: the copy holds a string object of its own with equal
    // content.
    EXPECT_NE(copy->buildMigratedFrom(), target.buildMigratedFrom());

    KQCarryOverMigrationStatistics merged;
    merged.setMigratedAfterUpgrade(true);
    merged.mergeFrom(source);
    EXPECT_TRUE(merged.migratedAfterUpgrade());
    EXPECT_EQ(merged.duration(), 3u);
}

TEST(KQCarryOverMigrationStatisticsTest, DictionaryHoldsPresentFieldsOnly) {
    KQCarryOverMigrationStatistics m;
    m.setPluginReturnedFalseCount(2);
    m.setMigratedFromBackup(false);
    platform::Dictionary d = m.dictionaryRepresentation();
    EXPECT_EQ(d.size(), 2u);
    EXPECT_EQ(d.at("pluginReturnedFalseCount").asUInt(), 2u);
    // The flag has to stay a boolean in the dictionary and not become a number, and being present
    // it is listed although it is false.
    EXPECT_TRUE(d.at("migratedFromBackup").isBool());
    EXPECT_NE(m.description().find("pluginReturnedFalseCount"), std::string::npos);
}

TEST(KQCarryOverMigrationStatisticsTest, LibprotobufDecodesOurBytesAndWeDecodeItsBytes) {
    // A build name far longer than any real one takes the writer's path.
    for (std::string build : {std::string("21R5"), std::string(300, 'x')}) {
        SCOPED_TRACE(build.size());
        KQCarryOverMigrationStatistics m;
        // Needs more than 32 bits, so a timestamp cut to 32 bits would come back as 0.
        m.setTimestamp(1ull << 40);
        m.setDuration(90);
        m.setFastPluginDuration(30);
        m.setPluginCrashCount(2);
        m.setPluginWatchdogCount(1);
        m.setPluginReturnedFalseCount(4);
        m.setBuildMigratedFrom(std::make_shared<const std::string>(build));
        m.setMigratedAfterUpgrade(true);
        // Set to false on purpose: the other side must see the field as present and false, not as
        // absent.
        m.setMigratedFromBackup(false);
        m.setMigratedFromBackupSourceDifferentDevice(true);
        m.setMigratedFromBackupSourceSkelda(true);
        Bytes ours = bytesOf(m);

        velbin::migration::MigrationStatistics theirs;
        ASSERT_TRUE(theirs.ParseFromArray(ours.data(), int(ours.size())));
        EXPECT_EQ(theirs.timestamp(), 1ull << 40);
        EXPECT_EQ(theirs.duration(), 90u);
        EXPECT_EQ(theirs.pluginwatchdogcount(), 1u);
        EXPECT_EQ(theirs.pluginreturnedfalsecount(), 4u);
        EXPECT_EQ(theirs.buildmigratedfrom(), build);
        EXPECT_TRUE(theirs.has_migratedfrombackup());
        EXPECT_FALSE(theirs.migratedfrombackup());
        EXPECT_TRUE(theirs.migratedfrombackupsourceskelda());

        std::string encoded = theirs.SerializeAsString();
        // Byte equality also covers the fields not compared one by one above, such as the fast
        // plugin duration. For the 300-character name the length itself takes two bytes, 0xAC
        // 0x02.
        EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), ours);
        KQCarryOverMigrationStatistics back;
        PBDataReader reader(ours);
        ASSERT_TRUE(back.readFrom(reader));
        EXPECT_TRUE(back.isEqual(m));
    }
}

} // namespace
