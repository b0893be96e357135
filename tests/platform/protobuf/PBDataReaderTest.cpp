/*
 * Checks the low-level reader against byte strings written out in hex: what value comes back,
 * where the position stops and whether the error flag is set. Most tests are tables of cases run
 * through one loop, with a new reader for each case so that no position or error carries over. The
 * bytes stay in a named variable for as long as a reader looks at them, except in the last test,
 * where the reader has to own them. Later tests build on the earlier ones: varints first, then
 * lengths, windows and skipping.
 */
#include "platform/protobuf/PBDataReader.h"

#include <gtest/gtest.h>

#include "GoldenConvert.h"

namespace platform::protobuf {
namespace {

using golden::fromHex;

TEST(PBDataReaderTest, Varints) {
    struct Case {
        const char* hex;
        uint64_t value;
        size_t position;
        bool error;
        bool complete; // for PBReaderReadVarIntBuf
    };
    // Each byte gives seven bits, lowest first: 80 01 is 0 + (1 << 7) = 128. The two functions
    // judge failure differently. Running out of bytes is an error for the reader, but a varint of
    // more than ten bytes just reads as 0 with the position after the tenth; the buffer function
    // returns false for both.
    const Case cases[] = {
        {"00", 0, 1, false, true},
        {"7f", 127, 1, false, true},
        {"80 01", 128, 2, false, true},
        {"ff ff ff ff 0f", 0xffffffff, 5, false, true},
        {"ff ff ff ff ff ff ff ff ff 01", ~0ull, 10, false, true},
        {"80 80 80 80 80 80 80 80 80 80 01", 0, 10, false, false}, // over ten bytes
        {"80", 0, 1, true, false},                                 // past the end
        {"", 0, 0, true, false},
        {"ff ff ff ff ff ff ff ff ff", 0, 9, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        const auto bytes = fromHex(c.hex);
        PBDataReader reader(bytes);
        EXPECT_EQ(reader.readVarint(), c.value);
        EXPECT_EQ(reader.position(), c.position);
        EXPECT_EQ(reader.hasError(), c.error);

        // Starts at 1 so that the cases expecting 0 prove the function stored a 0, even when it
        // fails.
        uint64_t value = 1;
        size_t consumed = 0;
        const bool complete = PBReaderReadVarIntBuf(bytes.data(), bytes.size(), &value, &consumed);
        EXPECT_EQ(complete, c.complete);
        EXPECT_EQ(value, c.value);
    }
}

TEST(PBDataReaderTest, ReadVarIntBufReportsWhatItExamined) {
    // ac 02 is 44 + 2 * 128 = 300. The ff after it announces another byte that is not there.
    const auto bytes = fromHex("ac 02 ff");
    uint64_t value = 0;
    size_t consumed = 0;
    EXPECT_TRUE(PBReaderReadVarIntBuf(bytes.data(), bytes.size(), &value, &consumed));
    EXPECT_EQ(value, 300u);
    EXPECT_EQ(consumed, 2u);
    EXPECT_FALSE(PBReaderReadVarIntBuf(bytes.data() + 2, 1, &value, &consumed));
    EXPECT_EQ(consumed, 1u);
    // Eleven bytes are on offer, but no more than ten are examined.
    const auto tooLong = fromHex("80 80 80 80 80 80 80 80 80 80 01");
    EXPECT_FALSE(PBReaderReadVarIntBuf(tooLong.data(), tooLong.size(), &value, &consumed));
    EXPECT_EQ(consumed, 10u);
}

TEST(PBDataReaderTest, FixedWidthValuesCutShortReadZero) {
    const auto bytes = fromHex("01 02 03 04 05 06 07");
    PBDataReader reader(bytes);
    // The bytes are in little-endian order. This read takes four of the seven, which leaves three,
    // too few for the next one.
    EXPECT_EQ(reader.readFixed32(), 0x04030201u);
    EXPECT_FALSE(reader.hasError());
    EXPECT_EQ(reader.readFixed32(), 0u);
    EXPECT_TRUE(reader.hasError());
    PBDataReader again(bytes);
    EXPECT_EQ(again.readFixed64(), 0u);
    EXPECT_TRUE(again.hasError());
}

TEST(PBDataReaderTest, StringsAndData) {
    struct Case {
        const char* hex;
        std::optional<std::string> string;
        bool error;
    };
    // A length that does not fit is an error of the stream. Bytes that are not valid UTF-8 only
    // cost the string: there is no value, but no error either, so a caller can go on to the next
    // field.
    const Case cases[] = {
        {"00", "", false},
        {"02 68 69", "hi", false},
        {"03 68 69", std::nullopt, true},           // runs past the end
        {"02 c3 a9", "\xc3\xa9", false},
        {"02 c0 80", std::nullopt, false},          // overlong: no string, no error
        {"03 ed a0 80", std::nullopt, false},       // a surrogate
        {"ff ff ff ff ff ff ff ff ff 01", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        const auto bytes = fromHex(c.hex);
        PBDataReader reader(bytes);
        EXPECT_EQ(PBReaderReadString(reader), c.string);
        EXPECT_EQ(reader.hasError(), c.error);
        // Reads the same bytes again as plain data, where UTF-8 does not matter, so a value is
        // missing only if the length was wrong.
        PBDataReader data(bytes);
        EXPECT_EQ(PBReaderReadData(data).has_value(), !c.error);
    }
}

TEST(PBDataReaderTest, LengthsAroundOneByteAndTheBound) {
    struct Case {
        const char* name;
        platform::Data bytes;
        size_t size; // of the value read, when it is read
        bool error;
    };
    // Builds a length prefix followed by count letters. The two are given separately, so the
    // prefix can promise more than is there.
    auto value = [](std::initializer_list<uint8_t> length, size_t count) {
        platform::Data d(length);
        d.resize(d.size() + count, 'a');
        return d;
    };
    // 127 is the largest length that fits in one byte and 128 the smallest that needs two; both
    // are tried with all their bytes and with the input one byte short.
    const Case cases[] = {
        {"127, one-byte length", value({0x7f}, 127), 127, false},
        {"128, two-byte length", value({0x80, 0x01}, 128), 128, false},
        {"up to the bound", value({0x05}, 5), 5, false},
        {"one byte past the bound", value({0x05}, 4), 0, true},
        {"two-byte length one byte past the bound", value({0x80, 0x01}, 127), 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PBDataReader reader(c.bytes);
        const auto s = PBReaderReadStringView(reader);
        EXPECT_EQ(reader.hasError(), c.error);
        EXPECT_EQ(s.has_value(), !c.error);
        if (s) {
            EXPECT_EQ(s->size(), c.size);
        }
        // Holds for the failing cases too: a length that runs past the end moves the position to
        // the end of the input.
        EXPECT_EQ(reader.position(), c.bytes.size());
    }
}

// Text is checked a word at a time while it is ASCII: a byte that is not, at any position of
// any length, must still be judged.
TEST(PBDataReaderTest, EveryByteOfAStringIsJudged) {
    // Lengths up to 40 cover short strings, several whole words and the leftovers after them, with
    // the odd byte at each place in turn, on a word's edge as well as inside it.
    for (size_t n = 1; n <= 40; ++n) {
        for (size_t at = 0; at < n; ++at) {
            SCOPED_TRACE("length " + std::to_string(n) + ", at " + std::to_string(at));
            std::string s(n, 'a');
            // The byte ff occurs nowhere in valid UTF-8.
            s[at] = '\xff';
            EXPECT_FALSE(PBIsValidUTF8(reinterpret_cast<const uint8_t*>(s.data()), n));
            // A two-byte character needs room for its second byte. c3 a9 is valid, even across the
            // edge of two words, while c3 followed by a plain letter is not.
            if (at + 1 < n) {
                s[at] = '\xc3';
                s[at + 1] = '\xa9';
                EXPECT_TRUE(PBIsValidUTF8(reinterpret_cast<const uint8_t*>(s.data()), n));
                s[at + 1] = 'a';
                EXPECT_FALSE(PBIsValidUTF8(reinterpret_cast<const uint8_t*>(s.data()), n));
            }
        }
    }
}

TEST(PBDataReaderTest, CountRunOfOneKey) {
    struct Case {
        const char* name;
        const char* hex; // from the first value, its key already read
        uint64_t key;
        size_t count;
    };
    // The key holds both field number and wire type: 0a is field 1 as length-delimited, 08 the
    // same field as a varint, so 08 ends the run. The count starts at 1 for the value whose key
    // has been read, even if that value does not fit. In 01 61 0a 01 62 12 00 0a 00 the count
    // stops at 2, and the 0a after the other key is not reached.
    const Case cases[] = {
        {"one value, nothing after", "02 61 62", 0x0a, 1},
        {"three under the key", "01 61 0a 01 62 0a 00", 0x0a, 3},
        {"another key ends the run", "01 61 0a 01 62 12 00 0a 00", 0x0a, 2},
        {"the same field under another wire type ends it", "01 61 08 01", 0x0a, 1},
        {"a value past the bound is not counted", "01 61 0a 05 62", 0x0a, 1},
        {"the first past the bound still counts one", "05 61", 0x0a, 1},
        {"a key with no value is not counted", "01 61 0a", 0x0a, 1},
        {"a two-byte key", "00 8a 01 00 8a 01 00", 0x8a, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = fromHex(c.hex);
        PBDataReader reader(bytes);
        EXPECT_EQ(PBReaderCountRun(reader, c.key), c.count);
        // Counting only looks ahead: the reader stays where it was and has no error, even when the
        // count met a value that was cut short.
        EXPECT_EQ(reader.position(), 0u);
        EXPECT_FALSE(reader.hasError());
    }
}

TEST(PBDataReaderTest, MarkNarrowsAndRecallRestores) {
    const auto bytes = fromHex("03 01 02 03 04");
    PBDataReader reader(bytes);
    PBDataReaderMark mark;
    ASSERT_TRUE(PBReaderPlaceMark(reader, &mark));
    // length() is the offset where the window ends, not its size: one length byte plus three bytes
    // of content make 4.
    EXPECT_EQ(reader.length(), 4u);
    EXPECT_EQ(reader.readVarint(), 1u);
    PBReaderRecallMark(reader, &mark);
    EXPECT_EQ(reader.length(), 5u);
    EXPECT_EQ(reader.position(), 4u); // past the window even though it was left early
    EXPECT_EQ(reader.readVarint(), 4u);
}

TEST(PBDataReaderTest, MarkPastTheBoundFails) {
    const auto bytes = fromHex("05 01 02");
    PBDataReader reader(bytes);
    PBDataReaderMark mark;
    EXPECT_FALSE(PBReaderPlaceMark(reader, &mark));
    // The length 5 does not fit in the two bytes left, and the failed call must leave the bound as
    // it was.
    EXPECT_EQ(reader.length(), 3u);
}

TEST(PBDataReaderTest, WindowsNestOnlySoDeep) {
    platform::Data bytes(kPBMaxDepth + 1, 0);
    // Each byte is the length of all that follows it; with a depth of 3 the bytes would be 03 02
    // 01 00. All windows fit, the last one empty, so only the depth limit can refuse it. The
    // lengths are single bytes, so this holds only while the limit is below 128.
    for (size_t i = 0; i <= kPBMaxDepth; ++i)
        bytes[i] = uint8_t(kPBMaxDepth - i);
    PBDataReader reader(bytes);
    PBDataReaderMark mark;
    for (size_t i = 0; i < kPBMaxDepth; ++i)
        ASSERT_TRUE(PBReaderPlaceMark(reader, &mark)) << i;
    EXPECT_FALSE(PBReaderPlaceMark(reader, &mark));
}

TEST(PBDataReaderTest, SkipByWireType) {
    struct Case {
        const char* name;
        // The key counts as already read, so its two parts are passed in. The number matters for
        // groups, which end only at an end-group key of the same field.
        uint64_t field;
        uint8_t wireType;
        const char* hex;
        bool ok;
        size_t position;
    };
    // For field 3 the end-group key is 3 * 8 + 4 = 1c, and for field 5 it is 2c. The position
    // counts even on failure: a value cut short leaves it at the end of the input, and a wire type
    // that cannot be skipped leaves it where it was.
    const Case cases[] = {
        {"varint", 1, 0, "ac 02 7f", true, 2},
        {"varint cut short", 1, 0, "ac", false, 1},
        {"fixed64", 1, 1, "01 02 03 04 05 06 07 08 09", true, 8},
        {"fixed64 cut short", 1, 1, "01 02 03", false, 3},
        {"length-delimited", 1, 2, "02 aa bb cc", true, 3},
        {"length-delimited cut short", 1, 2, "05 aa", false, 2},
        {"group up to its end", 3, 3, "08 01 12 01 61 1c 7f", true, 6},
        {"nested groups", 3, 3, "2b 08 01 2c 1c", true, 5},
        {"group with another field's end", 3, 3, "08 01 2c", false, 3},
        {"group without end", 3, 3, "08 01", false, 2},
        {"end-group on its own", 3, 4, "", false, 0},
        {"fixed32", 1, 5, "01 02 03 04", true, 4},
        {"fixed32 cut short", 1, 5, "01 02", false, 2},
        {"wire type 6", 1, 6, "00", false, 0},
        {"wire type 7", 1, 7, "00", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = fromHex(c.hex);
        PBDataReader reader(bytes);
        EXPECT_EQ(PBReaderSkipValueWithTag(reader, c.field, c.wireType), c.ok);
        EXPECT_EQ(reader.position(), c.position);
    }
}

TEST(PBDataReaderTest, DeeplyNestedGroupsFailInsteadOfRecursing) {
    // With one level of recursion for each start-group, 100000 of them could use up the stack. The
    // call has to come back with false instead.
    platform::Data bytes(100000, 0x0b); // start-group of field 1, over and over
    PBDataReader reader(bytes);
    EXPECT_FALSE(PBReaderSkipValueWithTag(reader, 1, 3));
}

TEST(PBDataReaderTest, OwnedBytesSurviveTheSource) {
    // The bytes come from a temporary that is gone after this statement, so the reader must keep
    // them itself, and they must still be reachable after the move on the next line.
    PBDataReader reader = PBDataReader::initWithData(fromHex("02 68 69"));
    PBDataReader moved(std::move(reader));
    EXPECT_EQ(PBReaderReadString(moved), "hi");
}

} // namespace
} // namespace platform::protobuf
