/*
 * Exercises the binary property list writer and reader against each other, against Python's
 * plistlib and against hand-made input. Values are written, read back and compared, and for the
 * golden files the bytes must match too. Unusual or damaged layouts are put together from raw
 * object bytes by RawPlist, altered where needed by patched, and passed through read with optional
 * limits. The larger tests walk a table of cases and name the current one with SCOPED_TRACE, so a
 * new case is usually just a new row.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "platform/foundation/PropertyList.h"
#include "tests/support/TempDir.h"

using namespace platform;

namespace {

// Takes ints so that computed bytes such as int(i + 1) can stand in a braced list without a
// narrowing error; each is cut to its low eight bits.
Data bytes(std::initializer_list<int> list) {
    Data d;
    for (int b : list)
        d.push_back(uint8_t(b));
    return d;
}

Data concat(std::initializer_list<Data> parts) {
    Data d;
    for (const Data& p : parts)
        d.insert(d.end(), p.begin(), p.end());
    return d;
}

Data repeat(int byte, size_t n) { return Data(n, uint8_t(byte)); }

// Appends the low width bytes of v, highest first: 258 in two bytes gives 01 02. Bits above the
// width are dropped silently, and width must not exceed 8, the size of v.
void putBigEndian(Data& d, uint64_t v, size_t width) {
    for (size_t i = width; i-- > 0;)
        d.push_back(uint8_t(v >> (8 * i)));
}

// A bplist00 file laid out from raw object bytes, so a case can say exactly what is wrong.
struct RawPlist {
    // Each entry is a complete object, marker byte included. References inside it are indexes into
    // this list, and the case must already have written them refSize bytes wide, since build only
    // records that size in the trailer.
    std::vector<Data> objects;
    size_t refSize = 1;
    // One byte holds offsets up to 255, so a case whose objects start further into the file has to
    // raise this or its offset table is cut short.
    size_t offsetSize = 1;
    uint64_t top = 0;

    // Lays out the 8-byte header, the objects, the offset table and a 32-byte trailer: 6 zero
    // bytes, two one-byte sizes and three eight-byte numbers. Nothing is checked, so an impossible
    // size or top index goes into the file as given.
    Data build() const {
        Data out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        std::vector<uint64_t> offsets;
        for (const Data& o : objects) {
            // Recorded before the object is appended, so it is the place of the marker byte,
            // counted from the start of the file; the first object is at 8.
            offsets.push_back(out.size());
            out.insert(out.end(), o.begin(), o.end());
        }
        uint64_t tableOffset = out.size();
        for (uint64_t off : offsets)
            putBigEndian(out, off, offsetSize);
        putBigEndian(out, 0, 6);
        out.push_back(uint8_t(offsetSize));
        out.push_back(uint8_t(refSize));
        putBigEndian(out, objects.size(), 8);
        putBigEndian(out, top, 8);
        putBigEndian(out, tableOffset, 8);
        return out;
    }
};

// Trailer fields, counted back from the end of the file.
constexpr size_t kOffsetSizeField = 26;
// The trailer's 32 bytes open with 6 of padding, so the offset size is 26 bytes from the end and
// this one, right after it, 25.
constexpr size_t kRefSizeField = 25;
// Three eight-byte numbers close the file, hence 24, 16 and 8.
constexpr size_t kNumObjectsField = 24;
constexpr size_t kTopObjectField = 16;
constexpr size_t kTableOffsetField = 8;

// Overwrites width bytes, starting fromEnd bytes before the end, with v in big-endian order.
// Taking the data by value leaves the caller's copy alone, so one valid file can serve many cases
// and calls can be nested. The range must lie inside the data: fromEnd is at least width and at
// most the size.
Data patched(Data d, size_t fromEnd, uint64_t v, size_t width) {
    size_t at = d.size() - fromEnd;
    for (size_t i = 0; i < width; ++i)
        d[at + i] = uint8_t(v >> (8 * (width - 1 - i)));
    return d;
}

// The object has index 0, which is also the default top, so it is the whole document. A reference
// to 0 inside it points back to itself.
Data oneObject(Data object) { return RawPlist{{std::move(object)}}.build(); }

// Arrays nested n deep, each holding the next; two-byte references.
Data nestedArrays(size_t n) {
    // Marker 0xA1 is an array of one element, and object i refers to i + 1. For n = 300 the last
    // reference is 299, bytes 01 2B, which one byte could not hold; the objects also take about
    // 900 bytes, more than one-byte offsets reach.
    RawPlist raw;
    raw.refSize = 2;
    raw.offsetSize = 2;
    for (size_t i = 0; i + 1 < n; ++i)
        raw.objects.push_back(bytes({0xA1, int((i + 1) >> 8), int((i + 1) & 0xFF)}));
    raw.objects.push_back(bytes({0xA0}));
    return raw.build();
}

// n arrays, each referencing the next one twice: 2^n leaves from a few hundred bytes.
Data doublingArrays(size_t n) {
    // With n = 3, objects 0 and 1 are arrays and object 2 is a null reached along 2 * 2 = 4 paths.
    // One-byte references and offsets are enough for n = 64: the objects take 63 * 3 + 1 = 190
    // bytes.
    RawPlist raw;
    for (size_t i = 0; i + 1 < n; ++i)
        raw.objects.push_back(bytes({0xA2, int(i + 1), int(i + 1)}));
    raw.objects.push_back(bytes({0x00}));
    return raw.build();
}

Result<Value> read(const Data& d, const PropertyListLimits& limits = {}) {
    return readBinaryPropertyList({d.data(), d.size()}, limits);
}

// The environment variable takes precedence over the path compiled in, so a test binary can run
// against a source tree that has moved.
std::string sourceDir() {
    if (const char* dir = std::getenv("VELBIN_SOURCE_DIR"))
        return dir;
    return VELBIN_TEST_SOURCE_DIR;
}

std::string goldenPath(const std::string& name) {
    return sourceDir() + "/tests/platform/foundation/golden/binary/" + name;
}

// A file that cannot be opened gives empty data rather than an error, so callers have to check for
// that themselves. The stream buffer iterators skip no whitespace, which binary data needs.
Data readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& path, const Data& d) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
}

// The numbers are consecutive and so all different: none can share an object, and the file holds n
// + 1 objects. That makes n the means to force wider references.
Value wideArray(int64_t first, size_t n) {
    Array a;
    for (size_t i = 0; i < n; ++i)
        a.push_back(Value(first + int64_t(i)));
    return a;
}

// Every kind of value the writer takes, in the shapes that pick different encodings.
Value everyType() {
    // The integers sit on both sides of each width change, such as 255 and 256, and the 300
    // numbers under "wide" push the object count past what one-byte references can address.
    // Strings cover ASCII, other scripts, a surrogate pair and an embedded NUL, which needs the
    // explicit length 3. The literal before "b" is split because the hex escape would otherwise
    // take the b as another digit.
    return Dictionary{
        {"null", Value()},
        {"bools", Array{true, false}},
        {"ints", Array{0, 15, 255, 256, 65535, 65536, int64_t(4294967295), int64_t(4294967296),
                       INT64_MAX, -1, INT64_MIN}},
        {"uints", Array{uint64_t(INT64_MAX) + 1, UINT64_MAX}},
        {"reals", Array{0.5, -2.25, 1e308, 5e-324, std::numeric_limits<double>::infinity()}},
        {"dates", Array{Date(737642096.789), Date(-0.5), Date(0)}},
        {"data", Array{Data{}, Data{0xde, 0xad}, Data(1000, 0x5a)}},
        {"strings", Array{"", "hello", std::string(40, 'x'), "caf\xc3\xa9",
                          "\xf0\x9f\x98\x80", "a\xf0\x9f\x98\x80" "b", std::string("a\0b", 3),
                          "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"}},
        {"nested", Array{Array{}, Dictionary{}, Array{1, Array{2, Dictionary{{"k", "v"}}}}}},
        {"\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87", "unicode key"},
        {"wide", wideArray(1000, 300)},
    };
}

} // namespace

TEST(BinaryPropertyList, RoundTripsEveryType) {
    struct Case {
        const char* name;
        Value value;
    } cases[] = {
        {"null top", Value()},
        {"true top", true},
        {"int top", -7},
        {"string top", "just a string"},
        {"empty array", Array{}},
        {"empty dictionary", Dictionary{}},
        {"every type", everyType()},
        // Over 65535 objects and offsets: four-byte references and offsets.
        {"four-byte references", wideArray(-70000, 70000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto written = writeBinaryPropertyList(c.value);
        // ASSERT leaves the whole test, so a failure here also hides the rows after it. It has to
        // be an ASSERT because the next line dereferences the result.
        ASSERT_TRUE(written.ok()) << written.error().description();
        auto back = read(*written);
        ASSERT_TRUE(back.ok()) << back.error().description();
        EXPECT_EQ(*back, c.value);
    }
}

// Keys are written once and shared by every dictionary, and the reader keeps the short ones it
// decoded last: keys of each length up to past what it keeps and one with a NUL, in
// dictionaries read one after another, then more keys than it keeps, which evict one another.
TEST(BinaryPropertyList, SharedKeysReadBackInEveryDictionary) {
    Dictionary lengths;
    // Length 0 gives the empty key and length 20 twenty times 'u'. Every key uses a letter of its
    // own, so a key mixed up with another shows in its text as well as in its length.
    for (size_t n = 0; n <= 20; ++n)
        lengths[std::string(n, char('a' + n))] = int64_t(n);
    lengths[std::string("nul\0inside", 10)] = true;
    Dictionary many;
    for (int i = 0; i < 100; ++i)
        many["key " + std::to_string(i)] = i;
    Array records(3, Value(lengths));
    // The middle record has one key more than its neighbours, so the reader cannot get by with
    // assuming that successive dictionaries have the same keys.
    records[1].asDictionary()["only here"] = "x";
    // Two equal records of 100 keys: the second asks again for keys that later ones of the first
    // may have pushed out.
    records.insert(records.end(), 2, Value(many));
    auto written = writeBinaryPropertyList(records);
    ASSERT_TRUE(written.ok());
    auto back = read(*written);
    ASSERT_TRUE(back.ok()) << back.error().description();
    EXPECT_EQ(*back, Value(records));
}

// INT64_MAX + 1 is 2^63, whose eight-byte pattern reads as a negative number when taken as signed.
// It must come back as unsigned, while its neighbours stay signed.
TEST(BinaryPropertyList, KeepsIntegerSignednessAcrossTheInt64Boundary) {
    auto written = writeBinaryPropertyList(Array{INT64_MAX, uint64_t(INT64_MAX) + 1, -1});
    ASSERT_TRUE(written.ok());
    auto back = read(*written);
    ASSERT_TRUE(back.ok());
    const Array& a = back->asArray();
    ASSERT_EQ(a.size(), 3u);
    EXPECT_TRUE(a[0].isInt());
    EXPECT_TRUE(a[1].isUInt());
    EXPECT_EQ(a[1].asUInt(), uint64_t(INT64_MAX) + 1);
    EXPECT_TRUE(a[2].isInt());
    EXPECT_EQ(a[2].asInt(), -1);
}

// The type does not survive: what comes back is a plain string, so this value cannot be part of
// the round trip of every type.
TEST(BinaryPropertyList, UuidIsWrittenAsItsString) {
    auto uuid = Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    ASSERT_TRUE(uuid);
    auto written = writeBinaryPropertyList(Dictionary{{"id", *uuid}});
    ASSERT_TRUE(written.ok());
    auto back = read(*written);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, Value(Dictionary{{"id", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}}));
}

TEST(BinaryPropertyList, RepeatedScalarsAreStoredOnce) {
    std::string text(100, 'q');
    Array a(1000, Value(text));
    auto written = writeBinaryPropertyList(a);
    ASSERT_TRUE(written.ok());
    // One string of about 100 bytes, 1000 one-byte references and the framing come to roughly 1150
    // bytes, well under the bound.
    EXPECT_LT(written->size(), 2500u); // 1000 copies would be over 100 KB
    auto back = read(*written);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, Value(a));
}

// Failure must be reported through the result wherever the bad value sits: on top, deep inside or
// in a key. Text outside ASCII is stored as UTF-16, so malformed UTF-8 has no form in the file.
// For example, ED A0 80 would be U+D800, half of a pair, and F4 90 80 80 would be U+110000.
TEST(BinaryPropertyList, WriteRefusesWhatItCannotHold) {
    struct Case {
        const char* name;
        Value value;
    } cases[] = {
        {"descriptor on top", FileDescriptor()},
        {"descriptor inside", Dictionary{{"a", Array{1, FileDescriptor()}}}},
        {"overlong UTF-8", "\xc0\xaf"},
        {"stray continuation byte", "a\x80"},
        {"UTF-8 encoded surrogate", "\xed\xa0\x80"},
        {"truncated sequence", "\xe6\x97"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80"},
        {"bad UTF-8 in a key", Dictionary{{"\xff", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto written = writeBinaryPropertyList(c.value);
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().domain(), kPropertyListErrorDomain);
    }
}

// Files written by Python's plistlib (golden/make_golden.py). Our writer follows the same
// layout, so for what it can write it must produce the very same bytes.
TEST(BinaryPropertyList, ReadsAndReproducesPlistlibFiles) {
    // sameBytes is false for the UID file: a UID reads as a plain unsigned number, so writing that
    // number again cannot bring back the UID marker.
    struct Case {
        const char* file;
        Value expected;
        bool sameBytes;
    } cases[] = {
        {"scalars.plist",
         Dictionary{
             {"null", Value()},
             {"false", false},
             {"true", true},
             {"zero", 0},
             {"u8", 255},
             {"u16 low", 256},
             {"u16", 65535},
             {"u32 low", 65536},
             {"u32", int64_t(4294967295)},
             {"u64 low", int64_t(4294967296)},
             {"int64 max", INT64_MAX},
             {"minus one", -1},
             {"int64 min", INT64_MIN},
             {"uint64 low", uint64_t(INT64_MAX) + 1},
             {"uint64 max", UINT64_MAX},
             {"real", 3.25},
             {"negative real", -0.1},
             {"denormal", 5e-324},
             {"date", Date(737642096.789)},
             {"date before epoch", Date(-0.5)},
             {"data", Data{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
             {"short data", Data{0xde, 0xad}},
             {"empty data", Data{}},
             {"ascii", "hello"},
             {"empty", ""},
             {"long ascii", std::string(40, 'x')},
         },
         true},
        {"nested.plist",
         Dictionary{
             {"array", Array{1, Array{2, Array{3, Array{}}}, Dictionary{}}},
             {"dict", Dictionary{{"inner", Dictionary{{"deep", "x"}}}}},
             {"shared", Array{"same", "same", "same", 7, 7}},
             {"empty array", Array{}},
             {"empty dict", Dictionary{}},
         },
         true},
        {"unicode.plist",
         Dictionary{
             {"latin", "caf\xc3\xa9"},
             {"cjk", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
             {"emoji", "\xf0\x9f\x98\x80"},
             {"mixed", "a\xf0\x9f\x98\x80" "b"},
             {"long", [] {
                  std::string s;
                  // Twenty characters are 40 bytes of UTF-8 but 20 UTF-16 units, and the file
                  // counts units. Since 20 is above 14, the count does not fit the marker and
                  // follows it as an integer.
                  for (int i = 0; i < 20; ++i)
                      s += "\xce\xa9";
                  return s;
              }()},
             {"nul", std::string("a\0b", 3)},
             {"\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87",
              "\xd0\xb7\xd0\xbd\xd0\xb0\xd1\x87\xd0\xb5\xd0\xbd\xd0\xb8\xd0\xb5"},
         },
         true},
        {"wide.plist", wideArray(1000, 300), true},
        {"uid.plist", Array{uint64_t(0), uint64_t(255), uint64_t(256), uint64_t(4294967296)},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Data file = readFileBytes(goldenPath(c.file));
        // Without this check a missing golden file would show up as a confusing header error from
        // the reader.
        ASSERT_FALSE(file.empty()) << "missing " << goldenPath(c.file);
        auto value = read(file);
        ASSERT_TRUE(value.ok()) << value.error().description();
        EXPECT_EQ(*value, c.expected);
        if (!c.sameBytes)
            continue;
        // The comparison covers more than the values: object order, sharing and the chosen widths
        // must all agree with plistlib for the bytes to be equal.
        auto written = writeBinaryPropertyList(c.expected);
        ASSERT_TRUE(written.ok());
        EXPECT_EQ(*written, file);
    }
}

// plistlib loads what we write and, dumping it again, gives back our bytes.
TEST(BinaryPropertyList, PlistlibReadsWhatWeWrite) {
    // A missing interpreter or module skips the test instead of failing it.
    if (std::system("python3 -c 'import plistlib' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with plistlib is not available";
    testsupport::TempDir dir("bplist");
    std::string script = dir.file("redump.py");
    // The stream is a temporary that is destroyed at the end of this statement, so the script is
    // flushed and closed before Python runs it.
    std::ofstream(script) << "import plistlib, sys\n"
                             "with open(sys.argv[1], 'rb') as f:\n"
                             "    v = plistlib.load(f)\n"
                             "with open(sys.argv[2], 'wb') as f:\n"
                             "    plistlib.dump(v, f, fmt=plistlib.FMT_BINARY)\n";
    Value value = everyType();
    // Adds 70000 further numbers, which takes the object count over 65535 and brings four-byte
    // references into the comparison with plistlib.
    value.asDictionary()["four-byte references"] = wideArray(-70000, 70000);
    auto ours = writeBinaryPropertyList(value);
    ASSERT_TRUE(ours.ok());
    writeFileBytes(dir.file("ours.plist"), *ours);

    // The quotes keep each path a single argument even if the temporary directory has a space in
    // its name.
    std::string command = "python3 '" + script + "' '" + dir.file("ours.plist") + "' '" +
                          dir.file("theirs.plist") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    Data theirs = readFileBytes(dir.file("theirs.plist"));
    // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes and not the contents of
    // two large files.
    EXPECT_TRUE(theirs == *ours) << "plistlib wrote " << theirs.size() << " bytes, we "
                                 << ours->size();
    auto back = read(theirs);
    ASSERT_TRUE(back.ok()) << back.error().description();
    EXPECT_EQ(*back, value);
}

TEST(BinaryPropertyList, AcceptsOtherValidLayouts) {
    // Depth counts the arrays themselves, the outermost included. Four nested arrays pass with
    // this limit, and the test for malformed input shows five being refused, so the limit is
    // inclusive.
    PropertyListLimits depth4;
    depth4.maxDepth = 4;
    // The initializers are the objects, then refSize and offsetSize. With three-byte references,
    // A1 00 00 01 is an array whose one element is object 1, the integer 9.
    RawPlist oddWidths{{bytes({0xA1, 0, 0, 1}), bytes({0x10, 9})}, 3, 3};
    // A marker's high half is the type and its low half a size or count. 0x22 is a real of 2^2 = 4
    // bytes, and 3F C0 00 00 is 1.5. A low half of 15 means that the count follows as an integer:
    // 5F 10 02 starts a string of 2. A dictionary lists all key references before its values, so
    // D2 1 1 2 3 pairs key 1 first with object 2, then with object 3. The units D83D DE00 combine
    // to 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    struct Case {
        const char* name;
        Data input;
        Value expected;
        PropertyListLimits limits = {};
    } cases[] = {
        {"set reads as array",
         RawPlist{{bytes({0xC2, 1, 2}), bytes({0x10, 1}), bytes({0x10, 2})}}.build(),
         Array{1, 2}},
        {"4-byte real", oneObject(bytes({0x22, 0x3F, 0xC0, 0, 0})), 1.5},
        {"short ints are unsigned",
         RawPlist{{bytes({0xA3, 1, 2, 3}), bytes({0x10, 0xFF}), bytes({0x11, 0xFF, 0xFF}),
                   bytes({0x12, 0xFF, 0xFF, 0xFF, 0xFF})}}
             .build(),
         Array{255, 65535, int64_t(4294967295)}},
        {"8-byte int is signed", oneObject(concat({bytes({0x13}), repeat(0xFF, 8)})), -1},
        {"small 16-byte int", oneObject(concat({bytes({0x14}), repeat(0, 15), bytes({5})})), 5},
        {"ASCII form with Latin-1 byte", oneObject(bytes({0x53, 'c', 'a', 0xE9})),
         "ca\xc3\xa9"},
        {"surrogate pair", oneObject(bytes({0x62, 0xD8, 0x3D, 0xDE, 0x00})), "\xf0\x9f\x98\x80"},
        {"UID", oneObject(bytes({0x81, 0x01, 0x00})), uint64_t(256)},
        {"short count in a following int", oneObject(bytes({0x5F, 0x10, 2, 'h', 'i'})), "hi"},
        {"one-byte count", oneObject(concat({bytes({0x5F, 0x10, 15}), repeat('a', 15)})),
         std::string(15, 'a')},
        {"two-byte count", oneObject(concat({bytes({0x4F, 0x11, 0x01, 0x00}), repeat(7, 256)})),
         Data(256, 7)},
        {"four-byte count", oneObject(concat({bytes({0x5F, 0x12, 0, 0, 0, 3}), repeat('c', 3)})),
         "ccc"},
        {"repeated key keeps the last",
         RawPlist{{bytes({0xD2, 1, 1, 2, 3}), bytes({0x51, 'k'}), bytes({0x10, 1}),
                   bytes({0x10, 2})}}
             .build(),
         Dictionary{{"k", 2}}},
        {"unsorted keys",
         RawPlist{{bytes({0xD2, 1, 2, 3, 3}), bytes({0x51, 'b'}), bytes({0x51, 'a'}),
                   bytes({0x09})}}
             .build(),
         Dictionary{{"a", true}, {"b", true}}},
        {"shared container is copied",
         RawPlist{{bytes({0xA2, 1, 1}), bytes({0xA1, 2}), bytes({0x10, 7})}}.build(),
         Array{Array{7}, Array{7}}},
        {"odd reference and offset widths", oddWidths.build(), Array{9}},
        // Value() around each level: a braced Array of one Array is a copy, not a nesting, in clang.
        {"nesting at the depth limit", nestedArrays(4),
         Array{Value(Array{Value(Array{Value(Array{})})})}, depth4},
        {"top object other than 0",
         RawPlist{{bytes({0x10, 1}), bytes({0xA1, 0})}, 1, 1, 1}.build(), Array{1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = read(c.input, c.limits);
        ASSERT_TRUE(value.ok()) << value.error().description();
        EXPECT_EQ(*value, c.expected);
    }
}

// References and offsets are read eight bytes at a time and cut to their width: each width
// must give back the same numbers, up to the last offset, which ends where the trailer begins.
TEST(BinaryPropertyList, ReadsReferencesAndOffsetsOfEveryWidth) {
    for (size_t width = 1; width <= 8; ++width) {
        SCOPED_TRACE(width);
        // The references go to object 2 and then object 1, the reverse of the order in the file. A
        // reader that ignored them and took objects in sequence would return 7 before "z".
        Data array = bytes({0xA2});
        putBigEndian(array, 2, width);
        putBigEndian(array, 1, width);
        // The same width serves references and offsets, so both kinds of number are tested at
        // once. At width 1 the objects start at 8, 11 and 13, and the table at 15.
        RawPlist raw{{std::move(array), bytes({0x10, 7}), bytes({0x51, 'z'})}, width, width};
        auto value = read(raw.build());
        ASSERT_TRUE(value.ok()) << value.error().description();
        EXPECT_EQ(*value, (Array{"z", 7}));
    }
}

TEST(BinaryPropertyList, RefusesMalformedInput) {
    // The layout the patches below rely on: header at 0, array at 8, integer at 10, offset table
    // at 12 and trailer at 14, 46 bytes in all. Counting 33 back from the end gives byte 13, the
    // offset of object 1, and size - 7 gives byte 7, the last digit of the header. Changing these
    // objects moves those places.
    Data valid = RawPlist{{bytes({0xA1, 1}), bytes({0x10, 1})}}.build();
    PropertyListLimits depth4;
    depth4.maxDepth = 4;
    // Three different objects exceed this limit of two: the array and both booleans.
    PropertyListLimits twoObjects;
    twoObjects.maxObjects = 2;
    // The input for this limit has just two objects, but the array refers to one of them four
    // times, which makes 1 + 4 = 5 visits against 3.
    PropertyListLimits threeObjects;
    threeObjects.maxObjects = 3;
    // Lifts the object limit so that a count of 2^63 gets as far as the offset table check. With
    // two-byte offsets the table would take 2^64 bytes, which wraps to 0 in 64 bits and would look
    // as if it fitted.
    PropertyListLimits unlimited;
    unlimited.maxObjects = std::numeric_limits<size_t>::max();
    // Several counts are chosen for their arithmetic: 2^63 UTF-16 units make 2^64 bytes, which
    // again wraps to 0. The 16-byte integer with a 1 in its eighth byte is exactly 2^64, one more
    // than UINT64_MAX.
    struct Case {
        const char* name;
        Data input;
        const char* fragment; // of the error description
        PropertyListLimits limits = {};
    } cases[] = {
        {"empty input", {}, "header"},
        {"bad magic", patched(valid, valid.size() - 7, '1', 1), "header"},
        {"truncated trailer", Data(valid.begin(), valid.begin() + 30), "truncated trailer"},
        {"offset size zero", patched(valid, kOffsetSizeField, 0, 1), "offset size"},
        {"reference size nine", patched(valid, kRefSizeField, 9, 1), "reference size"},
        {"no objects", patched(valid, kNumObjectsField, 0, 8), "no objects"},
        {"trailer num objects 2^63", patched(valid, kNumObjectsField, uint64_t(1) << 63, 8),
         "too many objects"},
        {"offset table overflow",
         patched(patched(valid, kNumObjectsField, uint64_t(1) << 63, 8), kOffsetSizeField, 2, 1),
         "offset table", unlimited},
        {"top object out of range", patched(valid, kTopObjectField, 2, 8), "top object"},
        {"offset table past the end", patched(valid, kTableOffsetField, valid.size(), 8),
         "offset table"},
        {"offset table inside the header", patched(valid, kTableOffsetField, 3, 8),
         "offset table"},
        {"object offset into the trailer", patched(valid, 33, valid.size() - 10, 1),
         "offset of object 1"},
        {"object offset into the header", patched(valid, 33, 2, 1), "offset of object 1"},
        {"object reference out of range", oneObject(bytes({0xA1, 5})), "reference 5"},
        {"self-referencing array", oneObject(bytes({0xA1, 0})), "contains itself"},
        {"indirect cycle", RawPlist{{bytes({0xA1, 1}), bytes({0xA1, 0})}}.build(),
         "contains itself"},
        {"cycle through a dictionary value",
         RawPlist{{bytes({0xD1, 1, 0}), bytes({0x51, 'k'})}}.build(), "contains itself"},
        {"huge data count", oneObject(concat({bytes({0x4F, 0x13, 0x3F}), repeat(0xFF, 7)})),
         "runs past"},
        {"huge array count", oneObject(bytes({0xAF, 0x12, 0xFF, 0xFF, 0xFF, 0xFF})),
         "exceeds the data"},
        {"huge dictionary count", oneObject(bytes({0xDF, 0x12, 0x7F, 0xFF, 0xFF, 0xFF})),
         "exceeds the data"},
        {"huge UTF-16 count", oneObject(concat({bytes({0x6F, 0x13, 0x80}), repeat(0, 7)})),
         "runs past"},
        {"deep nesting", nestedArrays(300), "nested deeper than 256"},
        {"nesting past a lower limit", nestedArrays(5), "nested deeper than 4", depth4},
        {"more objects than the limit",
         RawPlist{{bytes({0xA2, 1, 2}), bytes({0x09}), bytes({0x08})}}.build(),
         "too many objects", twoObjects},
        {"shared objects count each time",
         RawPlist{{bytes({0xA4, 1, 1, 1, 1}), bytes({0x09})}}.build(), "too many objects",
         threeObjects},
        {"exponential sharing", doublingArrays(64), "too large"},
        {"non-string dictionary key", RawPlist{{bytes({0xD1, 1, 1}), bytes({0x10, 5})}}.build(),
         "not a string"},
        {"unpaired high surrogate at the end", oneObject(bytes({0x61, 0xD8, 0x3D})),
         "unpaired high surrogate"},
        {"high surrogate before a letter", oneObject(bytes({0x62, 0xD8, 0x3D, 0x00, 0x41})),
         "unpaired high surrogate"},
        {"unpaired low surrogate", oneObject(bytes({0x61, 0xDE, 0x00})),
         "unpaired low surrogate"},
        {"16-byte int negative", oneObject(concat({bytes({0x14}), repeat(0xFF, 16)})),
         "16-byte integer"},
        {"16-byte int past 2^64",
         oneObject(concat({bytes({0x14}), repeat(0, 7), bytes({1}), repeat(0, 8)})),
         "16-byte integer"},
        {"32-byte int", oneObject(concat({bytes({0x15}), repeat(0, 32)})), "integer width"},
        {"2-byte real", oneObject(bytes({0x21, 0, 0})), "real width"},
        {"date of the wrong width", oneObject(bytes({0x32, 0, 0, 0, 0})), "date marker"},
        {"fill byte", oneObject(bytes({0x0F})), "marker 0x0f"},
        {"UTF-8 string marker", oneObject(bytes({0x71, 'a'})), "marker 0x71"},
        {"unknown marker", oneObject(bytes({0xE0})), "marker 0xe0"},
        {"truncated int", oneObject(bytes({0x13, 1, 2})), "runs past"},
        {"string into the offset table", oneObject(bytes({0x55, 'a', 'b'})), "runs past"},
        {"count that is no int", oneObject(bytes({0x5F, 0x50})), "count marker"},
        {"one-byte count cut off by the offset table", oneObject(bytes({0x5F, 0x10})),
         "runs past"},
        {"string past its one-byte count's room", oneObject(bytes({0x5F, 0x10, 20, 'a'})),
         "runs past"},
        {"16-byte count", oneObject(concat({bytes({0x5F, 0x14}), repeat(0, 16)})),
         "count marker"},
        {"UID wider than 8 bytes", oneObject(concat({bytes({0x88}), repeat(1, 9)})), "UID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = read(c.input, c.limits);
        ASSERT_FALSE(value.ok());
        EXPECT_EQ(value.error().domain(), kPropertyListErrorDomain);
        // Matching part of the message shows that the input was refused for the intended reason
        // and not by an earlier check. Rewording an error in the reader therefore means updating
        // the fragment here.
        EXPECT_NE(value.error().localizedDescription().find(c.fragment), std::string::npos)
            << value.error().localizedDescription();
    }
}

TEST(BinaryPropertyList, EveryTruncationFailsCleanly) {
    auto written = writeBinaryPropertyList(everyType());
    ASSERT_TRUE(written.ok());
    // Stops one byte short of the full size, which would be valid. From 40 bytes on, a prefix has
    // room for a header and a trailer, so its last 32 bytes, whatever they are, stand where the
    // trailer belongs.
    for (size_t n = 0; n < written->size(); ++n) {
        // A copy of exactly n bytes, not a shorter view of the full buffer, so that a memory
        // checker can notice a read past the cut.
        Data prefix(written->begin(), written->begin() + std::ptrdiff_t(n));
        auto value = read(prefix);
        ASSERT_FALSE(value.ok()) << "prefix of " << n << " bytes";
    }
}
