/*
 * Tests the XML property list reader and writer from several sides. Values go out and back in, are
 * compared with files that Python's plistlib wrote, and are handed to a live Python to read.
 * Separate tables hold input that must be accepted and input that must fail with an error in the
 * property list domain and nothing on stderr. The helpers at the top build documents from
 * fragments, make byte patterns and locate the golden files, whose expected values are shared by
 * the reading and writing tests.
 */
#include "platform/foundation/Error.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/TempDir.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <string>
#include <sys/mman.h>

using namespace platform;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

Data bytesOf(const std::string& s) {
    return Data(s.begin(), s.end());
}
std::string textOf(const Data& d) {
    return std::string(d.begin(), d.end());
}

Result<Value> readText(const std::string& s, const PropertyListLimits& limits = {}) {
    auto bytes = bytesOf(s);
    return readXmlPropertyList(bytes, limits);
}

// The body goes in unescaped, so a case can plant broken markup or invalid bytes exactly as
// written.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body +
           "</plist>\n";
}

// nested(2, "<array>", "</array>") gives "<array><array></array></array>". The closing tag is
// passed separately because the opening text may hold more than a tag, such as a key.
std::string nested(size_t levels, const std::string& open, const std::string& close) {
    std::string s;
    for (size_t i = 0; i < levels; ++i)
        s += open;
    for (size_t i = 0; i < levels; ++i)
        s += close;
    return s;
}

// Same bytes as pattern() in golden/make_xml_golden.py.
Data pattern(size_t n, unsigned step = 7) {
    // pattern(5) is 0, 7, 14, 21, 28. An odd step visits all 256 byte values before repeating.
    Data d(n);
    for (size_t i = 0; i < n; ++i)
        d[i] = uint8_t(i * step % 256);
    return d;
}

// Adds levels around the leaf, so an Array{} leaf counts as one more: nestInArrays(3, Array{})
// equals the value read from four nested <array> elements.
Value nestInArrays(size_t levels, Value leaf) {
    for (size_t i = 0; i < levels; ++i)
        leaf = Array{std::move(leaf)};
    return leaf;
}

// The environment variable wins over the path compiled in, so a built test can run against a
// source tree that lies elsewhere.
std::string sourceDir() {
    if (const char* dir = std::getenv("VELBIN_SOURCE_DIR"))
        return dir;
    return VELBIN_TEST_SOURCE_DIR;
}

std::string goldenPath(const std::string& name) {
    return sourceDir() + "/tests/platform/foundation/golden/xml/" + name + ".plist";
}

// A file that cannot be opened reads as an empty string, so callers have to notice that for
// themselves.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(XmlPropertyList, RoundTripsEveryRepresentableValue) {
    // Some rows sit on edges. An XML parser turns a raw "\r\n" into "\n", so carriage returns
    // survive only if written as character references. 1 << 63 is the first integer too large for
    // int64_t. 57 bytes make exactly 76 base64 characters and 58 make 80, either side of a
    // 76-character line.
    struct Case {
        const char* name;
        Value value;
    } cases[] = {
        {"empty array", Array{}},
        {"empty dictionary", Dictionary{}},
        {"empty string", ""},
        {"whitespace-only string", "  \t\n  "},
        {"carriage returns survive", "a\rb\r\nc"},
        {"markup characters", "<a href=\"x\">&amp;</a> ]]> 'q'"},
        {"unicode", "caf\u00e9 \u65e5\u672c \U0001F600"},
        {"negative int", int64_t(-42)},
        {"int64 min", std::numeric_limits<int64_t>::min()},
        {"int64 max", std::numeric_limits<int64_t>::max()},
        {"uint64 above int64", uint64_t(1) << 63},
        {"uint64 max", std::numeric_limits<uint64_t>::max()},
        {"doubles", Array{0.1, 1.0, -2.5, 1e16, 1e-5, 1e300, 5e-324, 123456789.123, kInf, -kInf}},
        {"bools", Array{true, false}},
        {"whole-second dates",
         Array{Date(0), Date::fromUnix(1709251198), Date::fromUnix(-14182940)}},
        {"data of various lengths", Array{Data{}, pattern(1), pattern(2), pattern(3), pattern(57),
                                          pattern(58), pattern(1000)}},
        {"deep data", nestInArrays(12, pattern(100))},
        {"nested containers",
         Dictionary{{"list", Array{1, Array{}, Dictionary{{"k", Dictionary{}}}, "s"}},
                    {"\u00e9 key & <more>", Dictionary{{"inner", Array{Value(Array{Value(Array{true})})}}}},
                    {"", "empty key"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto written = writeXmlPropertyList(c.value);
        ASSERT_TRUE(written.ok()) << written.error().description();
        auto read = readXmlPropertyList(*written);
        ASSERT_TRUE(read.ok()) << read.error().description() << "\n" << textOf(*written);
        EXPECT_EQ(*read, c.value) << textOf(*written);
        // Equality alone is not enough, since numbers of different types compare equal: a real 2.0
        // that came back as the integer 2 would pass.
        EXPECT_EQ(read->type(), c.value.type());
    }
}

TEST(XmlPropertyList, RoundTripsSpecialDoubles) {
    auto written = writeXmlPropertyList(Array{std::nan(""), -0.0});
    ASSERT_TRUE(written.ok());
    auto read = readXmlPropertyList(*written);
    ASSERT_TRUE(read.ok()) << read.error().description();
    EXPECT_TRUE(std::isnan(read->asArray()[0].asDouble()));
    EXPECT_TRUE(std::signbit(read->asArray()[1].asDouble()));
}

TEST(XmlPropertyList, WritesUuidAsItsStringAndDropsDateFractions) {
    auto uuid = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(uuid);
    auto written = writeXmlPropertyList(Array{*uuid, Date(1.75)});
    ASSERT_TRUE(written.ok());
    auto read = readXmlPropertyList(*written);
    ASSERT_TRUE(read.ok());
    // The trip loses type and precision here: the UUID returns as an upper-case string and 1.75
    // seconds as 1.
    EXPECT_EQ(*read, Value(Array{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", Date(1)}));
}

// A refused value fails the whole write, even when it lies inside a container or is a dictionary
// key. U+FFFE is well-formed UTF-8 but not a character XML allows, so checking the encoding alone
// would let it through.
TEST(XmlPropertyList, WriteRefusesWhatXmlCannotHold) {
    struct Case {
        const char* name;
        Value value;
    } cases[] = {
        {"null", Value()},
        {"null inside an array", Array{1, Value()}},
        {"file descriptor", Dictionary{{"fd", FileDescriptor()}}},
        {"control character", "bell\x07"},
        {"NUL", std::string("a\0b", 3)},
        {"control character in a key", Dictionary{{"k\x01", 1}}},
        {"invalid UTF-8", "\xff\xfe"},
        {"truncated UTF-8", "\xe6\x97"},
        {"overlong UTF-8", "\xc0\xaf"},
        {"UTF-8 surrogate", "\xed\xa0\x80"},
        {"noncharacter U+FFFE", "\xef\xbf\xbe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto written = writeXmlPropertyList(c.value);
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().domain(), kPropertyListErrorDomain);
    }
}

// The files in golden/xml/ were written by Python's plistlib (golden/make_xml_golden.py).
class XmlPropertyListGolden : public testing::Test {
protected:
    // The name is also the golden file's name without its extension.
    struct Golden {
        const char* name;
        Value value;
    };

    // These values have to match the ones the generator script wrote. A change here needs the same
    // change there and new golden files, or both golden tests fail.
    static std::vector<Golden> goldens() {
        // The doubles straddle the points where Python's repr changes notation: 1e15 prints as
        // 1000000000000000.0 but 1e16 as 1e+16, and 0.0001 stays decimal where 1e-05 does not. The
        // writer has to switch at the same places.
        Dictionary scalars{
            {"string", "plain"},
            {"escapes", "a & b < c > d \"quoted\" 'single'\ttab\nnewline"},
            {"unicode", "caf\u00e9 \u65e5\u672c \U0001F600"},
            {"empty", ""},
            {"zero", 0},
            {"minus one", -1},
            {"int64 min", std::numeric_limits<int64_t>::min()},
            {"int64 max", std::numeric_limits<int64_t>::max()},
            {"uint64 max", std::numeric_limits<uint64_t>::max()},
            {"tenth", 0.1},
            {"one", 1.0},
            {"negative zero", -0.0},
            {"big", 1e16},
            {"below big", 1e15},
            {"small", 1e-05},
            {"ten thousandth", 0.0001},
            {"decimals", 123456789.123},
            {"huge", 1.5e300},
            {"denormal", 5e-324},
            {"infinity", kInf},
            {"minus infinity", -kInf},
            {"yes", true},
            {"no", false},
            {"leap day", Date::fromUnix(1709251198)},
            {"moon landing", Date::fromUnix(-14182940)},
            {"bytes", pattern(5)},
        };
        // 56 and 57 bytes both encode to 76 base64 characters, the first with padding, and 58 to
        // 80.
        Array lengths;
        for (size_t n : {0, 1, 2, 3, 56, 57, 58})
            lengths.push_back(pattern(n));
        // plistlib sorts keys by code point unless told otherwise, so "Z" (0x5A) comes before "a"
        // (0x61) and the accented and CJK keys come last. The data ten arrays down makes deep
        // indentation part of what has to match.
        Dictionary nestedValue{
            {"empty array", Array{}},
            {"empty dict", Dictionary{}},
            {"Z", Array{1, Array{2, Dictionary{{"k", "v"}}}, Array{}}},
            {"a", Dictionary{{"b", Dictionary{{"c", Dictionary{{"d", pattern(60)}}}}}}},
            {"\u00e9", "accented key"},
            {"\u65e5\u672c", "CJK key"},
            {"deep data", nestInArrays(10, pattern(100, 3))},
            {"data lengths", lengths},
        };
        return {
            {"scalars", scalars},
            {"nested", nestedValue},
            {"top-string", "top level <string>"},
            {"top-data", pattern(200, 11)},
            {"top-empty-dict", Dictionary{}},
        };
    }
};

TEST_F(XmlPropertyListGolden, ReadsPlistlibOutput) {
    for (const auto& g : goldens()) {
        SCOPED_TRACE(g.name);
        std::string file = slurp(goldenPath(g.name));
        // Separates a golden file that is missing from one that fails to parse.
        ASSERT_FALSE(file.empty()) << goldenPath(g.name);
        auto read = readText(file);
        ASSERT_TRUE(read.ok()) << read.error().description();
        EXPECT_EQ(*read, g.value);
    }
}

// Compares bytes, not values, so indentation, base64 line breaks, key order and the spelling of
// numbers all count.
TEST_F(XmlPropertyListGolden, WritesExactlyWhatPlistlibWrites) {
    for (const auto& g : goldens()) {
        SCOPED_TRACE(g.name);
        auto written = writeXmlPropertyList(g.value);
        ASSERT_TRUE(written.ok()) << written.error().description();
        EXPECT_EQ(textOf(*written), slurp(goldenPath(g.name)));
    }
}

// Python's plistlib reads our output, with the types we meant.
TEST(XmlPropertyList, PlistlibReadsOurOutput) {
    // A missing python3 also makes the shell return nonzero, so one check covers both the
    // interpreter and the module.
    if (std::system("python3 -c 'import plistlib' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with plistlib is not available";
    Value value = Dictionary{
        {"ints",
         Array{-1, std::numeric_limits<int64_t>::min(), std::numeric_limits<uint64_t>::max()}},
        {"reals", Array{0.1, 1.0, -kInf}},
        {"flags", Array{true, false}},
        {"text", "caf\u00e9 & <tag>\r\n"},
        {"date", Date::fromUnix(1709251198)},
        {"data", Data{0, 1, 0xff}},
        {"empty", Dictionary{{"a", Array{}}, {"d", Dictionary{}}}},
    };
    auto written = writeXmlPropertyList(value);
    ASSERT_TRUE(written.ok());
    testsupport::TempDir dir("xmlplist");
    std::string path = dir.file("ours.plist");
    // The stream is a temporary, destroyed at the end of this statement; that flushes and closes
    // the file before Python opens it.
    std::ofstream(path, std::ios::binary) << textOf(*written);
    // ascii() escapes everything outside ASCII, so the expected text does not depend on the locale
    // Python runs in.
    std::string command = "python3 -c 'import plistlib,sys; "
                          "print(ascii(plistlib.load(open(sys.argv[1], \"rb\"))))' " +
                          path;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[512];
    // Reads until the end of the output before pclose, so Python can finish writing; pclose then
    // gives its exit status.
    while (size_t n = fread(buf, 1, sizeof buf, pipe))
        out.append(buf, n);
    ASSERT_EQ(pclose(pipe), 0) << out;
    // The keys appear in sorted order, not as listed above, because the dictionary is written that
    // way and Python keeps the order of the file. The surviving \r\n shows that the carriage
    // return was not normalised away.
    EXPECT_EQ(out,
              "{'data': b'\\x00\\x01\\xff', 'date': datetime.datetime(2024, 2, 29, 23, 59, 58), "
              "'empty': {'a': [], 'd': {}}, 'flags': [True, False], "
              "'ints': [-1, -9223372036854775808, 18446744073709551615], "
              "'reals': [0.1, 1.0, -inf], 'text': 'caf\\xe9 & <tag>\\r\\n'}\n");
}

// These are forms the writer need not produce but the reader must take. A hex integer is read as
// unsigned, so sixteen F digits give the uint64 maximum and not -1. The Latin-1 byte E9 comes back
// as the two UTF-8 bytes of U+00E9. Limits are inclusive: four nested arrays pass a depth limit of
// 4, and an array with two booleans makes three objects, which passes an object limit of 3.
TEST(XmlPropertyList, ReadsTheFormsOthersWrite) {
    struct Case {
        const char* name;
        std::string input;
        Value expected;
        PropertyListLimits limits = {};
    } cases[] = {
        {"no declaration or DOCTYPE", "<plist><integer>7</integer></plist>", 7},
        {"a document type line",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE plist SYSTEM \"plist.dtd\">\n"
         "<plist version=\"1.0\"><integer>7</integer></plist>",
         7},
        {"whitespace and comments between elements",
         plist("\n <!-- c -->\n<array>\n\t<true/> <!-- c -->\n<false/>\n</array>\n"),
         Array{true, false}},
        {"self-closing string", plist("<string/>"), ""},
        {"predefined and numeric entities",
         plist("<string>&amp;&lt;&gt;&quot;&apos;&#233;&#x65E5;&#13;</string>"),
         "&<>\"'\u00e9\u65e5\r"},
        {"CDATA", plist("<string><![CDATA[<not markup> & more]]></string>"), "<not markup> & more"},
        {"comment inside a string", plist("<string>ab<!-- x -->cd</string>"), "abcd"},
        {"string keeps its whitespace", plist("<string> a \n b </string>"), " a \n b "},
        {"hex integer", plist("<integer>0x7FFFFFFFFFFFFFFF</integer>"),
         std::numeric_limits<int64_t>::max()},
        {"hex integer above int64", plist("<integer>0xFFFFFFFFFFFFFFFF</integer>"),
         std::numeric_limits<uint64_t>::max()},
        {"signed and padded integers",
         plist("<array><integer> +5 </integer><integer>-0</integer></array>"), Array{5, 0}},
        {"nan and inf spelled as Python does",
         plist("<array><real>inf</real><real>-inf</real><real>+2.5</real></array>"),
         Array{kInf, -kInf, 2.5}},
        {"integral real", plist("<real>3</real>"), 3.0},
        {"base64 across indented lines", plist("<data>\n\tAAcO\n\tFRw=\n</data>"), pattern(5)},
        {"duplicate keys, last wins",
         plist("<dict><key>k</key><integer>1</integer><key>k</key><integer>2</integer></dict>"),
         Dictionary{{"k", 2}}},
        {"attributes ignored", plist("<dict x=\"1\"><key>a</key><true/></dict>"),
         Dictionary{{"a", true}}},
        {"Latin-1 declared",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>caf\xe9</string></plist>",
         "caf\u00e9"},
        {"depth at the limit", plist(nested(4, "<array>", "</array>")), nestInArrays(3, Array{}),
         PropertyListLimits{4, 100}},
        {"default depth limit reached, not passed", plist(nested(256, "<array>", "</array>")),
         nestInArrays(255, Array{})},
        {"object count at the limit", plist("<array><true/><false/></array>"), Array{true, false},
         PropertyListLimits{256, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = readText(c.input, c.limits);
        ASSERT_TRUE(read.ok()) << read.error().description();
        EXPECT_EQ(*read, c.expected);
        // Tells <real>3</real> from an integer 3, which would compare equal.
        EXPECT_EQ(read->type(), c.expected.type());
    }
}

// The rows step just past the limits accepted above: five arrays against a depth of 4, four
// objects against 3, 2^64, and one below the int64 minimum. In the row with 257 dictionaries the
// innermost key also has no value, but the depth error has to come first, as the 257th dictionary
// opens. The nested entities would grow tenfold at each level, from 10 characters to a million in
// the string, so the declarations themselves are refused.
TEST(XmlPropertyList, RejectsMalformedInputQuietly) {
    const std::string golden = slurp(goldenPath("nested"));
    ASSERT_FALSE(golden.empty());
    // The mentions field is a fragment the error's description has to contain, which ties a row to
    // its own reason for failing and not just to some failure.
    struct Case {
        const char* name;
        std::string input;
        const char* mentions = "";
        PropertyListLimits limits = {};
    } cases[] = {
        {"not XML", "this is not a property list"},
        {"binary noise", std::string("\x00\x01\x02\x03\x04", 5)},
        {"truncated document", golden.substr(0, golden.size() / 2)},
        {"unknown element", plist("<dict><key>a</key><blob/></dict>"), "<blob>"},
        {"namespaced element", plist("<x:string xmlns:x=\"urn:x\">s</x:string>"), "<x:string>"},
        {"key without value", plist("<dict><key>lonely</key></dict>"), "lonely"},
        {"two keys in a row", plist("<dict><key>a</key><key>b</key><true/></dict>"), "another key"},
        {"value without key", plist("<dict><string>x</string></dict>"), "without a key"},
        {"key outside a dictionary", plist("<array><key>a</key></array>")},
        {"bad integer", plist("<integer>12a</integer>"), "<integer>"},
        {"empty integer", plist("<integer></integer>")},
        {"bare hex prefix", plist("<integer>0x</integer>")},
        {"negative hex", plist("<integer>-0x10</integer>")},
        {"integer overflow", plist("<integer>18446744073709551616</integer>")},
        {"negative integer overflow", plist("<integer>-9223372036854775809</integer>")},
        {"bad real", plist("<real>1.2.3</real>"), "<real>"},
        {"empty real", plist("<real/>")},
        {"bad date", plist("<date>yesterday</date>"), "<date>"},
        {"date with a bad month", plist("<date>2024-13-01T00:00:00Z</date>")},
        {"date without zone", plist("<date>2024-01-01T00:00:00</date>")},
        {"bad base64 character", plist("<data>AA*A</data>"), "<data>"},
        {"base64 missing padding", plist("<data>AAA</data>")},
        {"base64 data after padding", plist("<data>AA==AAAA</data>")},
        {"base64 three padding characters", plist("<data>A===</data>")},
        {"text inside true", plist("<true>yes</true>")},
        {"element inside a string", plist("<string>a<true/>c</string>"), "inside <string>"},
        {"text between elements", plist("<array>stray<true/></array>"), "stray"},
        {"invalid UTF-8", plist("<string>\xff\xfe</string>")},
        {"noncharacter in UTF-8", plist("<string>\xef\xbf\xbe</string>")},
        {"overlong UTF-8 in CDATA", plist("<string><![CDATA[\xf0\x80\x98\x9f]]></string>"),
         "CDATA"},
        // libxml2 reports conversion failures outside the parser, on stderr unless silenced.
        {"bytes invalid in the declared encoding",
         "<?xml version=\"1.0\" "
         "encoding=\"EUC-JP\"?><plist><string>\xff\xff\xff\xff</string></plist>",
         "conversion failed"},
        {"unsupported encoding",
         "<?xml version=\"1.0\" encoding=\"bogus\"?><plist><true/></plist>"},
        {"billion laughs",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n<!ENTITY a \"aaaaaaaaaa\">\n"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n<!ENTITY c "
         "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
         "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n<!ENTITY e "
         "\"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
         "]>\n<plist><string>&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;</string></plist>",
         "entity declarations"},
        {"external entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
         "<plist><string>&x;</string></plist>",
         "entity declarations"},
        {"external parameter entity", "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY % p "
                                      "SYSTEM \"file:///etc/passwd\"> %p;]>\n"
                                      "<plist><string/></plist>"},
        {"undefined entity",
         golden.substr(0, golden.find("<plist")) + "<plist><string>&nope;</string></plist>"},
        {"nesting beyond maxDepth", plist(nested(5, "<array>", "</array>")), "deeper than 4",
         PropertyListLimits{4, 100}},
        {"nesting beyond the default maxDepth", plist(nested(257, "<dict><key>k</key>", "</dict>")),
         "deeper than 256"},
        {"more objects than maxObjects", plist("<array><true/><false/><true/></array>"), "objects",
         PropertyListLimits{256, 3}},
        {"empty document", ""},
        {"whitespace only", "  \n\t "},
        {"declaration only", "<?xml version=\"1.0\"?>"},
        {"empty plist", plist("")},
        {"two top-level objects", plist("<true/><false/>"), "more than one"},
        {"two root elements", plist("<true/>") + "<plist><true/></plist>"},
        {"root is not plist", "<array><true/></array>", "not <plist>"},
        {"nested plist", plist("<plist><true/></plist>")},
        {"error reports its line", "<plist>\n<array>\n<bogus/>\n</array>\n</plist>", "line 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Capture spans only the read and ends before the assertions, so that their own messages
        // are not swallowed. It is there because libxml2 can print errors by itself.
        testing::internal::CaptureStderr();
        auto read = readText(c.input, c.limits);
        std::string printed = testing::internal::GetCapturedStderr();
        ASSERT_FALSE(read.ok()) << read->description();
        EXPECT_EQ(read.error().domain(), kPropertyListErrorDomain);
        std::string description = read.error().localizedDescription();
        EXPECT_NE(description.find(c.mentions), std::string::npos) << description;
        // The usual first entry of /etc/passwd starts with "root:", so finding it would mean that
        // an external entity had been loaded.
        EXPECT_EQ(description.find("root:"), std::string::npos) << "read a file: " << description;
        EXPECT_EQ(printed, "");
    }
}

TEST(XmlPropertyList, RefusesInputOver256MegabytesUnread) {
    // Untouched anonymous pages: the size alone must decide.
    size_t size = (size_t(256) << 20) + 1;
    // PROT_NONE makes any access to these pages fault, so a reader that touched the input would
    // crash the test. MAP_NORESERVE avoids setting swap aside for a mapping that is never used.
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    auto read = readXmlPropertyList({static_cast<const uint8_t*>(p), size});
    // Unmapped before the assertions, because a failing ASSERT returns from the test at once.
    munmap(p, size);
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().localizedDescription().find("256 MB"), std::string::npos);
}
