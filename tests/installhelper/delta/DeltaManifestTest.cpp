#include "installhelper/delta/DeltaManifest.h"

#include "tests/installhelper/delta/DeltaTestSupport.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace installhelper;
using namespace deltatest;

namespace {

const std::string kHash(64, 'a');

DeltaManifestStream streamOver(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0};
}

class DeltaManifestTest : public DeltaLogTest {};

TEST_F(DeltaManifestTest, StringsEndAtTheirTerminatorWithinTheLimit) {
    struct Case {
        const char* name;
        std::string text;
        bool alsoTab;
        size_t limit;
        bool ok;
        std::string value;
        uint64_t offsetAfter;
    } cases[] = {
        {"newline", "abc\nrest", false, 6, true, "abc", 4},
        {"tab ends with the flag", "ab\tc\n", true, 6, true, "ab", 3},
        {"tab kept without the flag", "ab\tc\n", false, 6, true, "ab\tc", 5},
        {"one byte under the limit", "abcde\n", false, 6, true, "abcde", 6},
        {"limit reached", "abcdef\n", false, 6, false, "", 0},
        {"stream ends first", "abc", false, 6, false, "", 0},
        {"empty value", "\n", false, 6, true, "", 1},
        {"nothing left", "", false, 6, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeltaManifestStream stream = streamOver(c.text);
        char buffer[64] = {};
        ASSERT_EQ(read_string_to_terminator(stream, c.alsoTab, buffer, c.limit), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(std::string(buffer), c.value);
        EXPECT_EQ(stream.offset, c.offsetAfter);
    }
}

struct HeaderCase {
    const char* name;
    std::string header;
    DeltaManifestExpectations expected;
    std::string function; // of the failure message; empty when the header is valid
    std::string message;
};

std::vector<std::string> kDevices = {"w1", "w2"};
std::vector<std::string> kNoDevices;

TEST_F(DeltaManifestTest, HeaderLinesByVersion) {
    DeltaManifestExpectations version{"1.0", "100", kHash.c_str(), &kDevices};
    DeltaManifestExpectations none{};
    HeaderCase cases[] = {
        {"version 1 reads three lines", "wpkD\n1\n1.0 100\n", version, "", ""},
        {"version 2 reads the hash", "wpkD\n2\n1.0 100\n" + kHash + "\n", version, "", ""},
        {"version 3 reads the devices", "wpkD\n3\n1.0 100\n" + kHash + "\nw2 w1\n", version, "",
         ""},
        {"version 0", "wpkD\n0\n1.0 100\n", version, "validate_stream",
         "Manifest had invalid version: 0; expected 1, 2, or 3"},
        {"version 4", "wpkD\n4\n1.0 100\n", version, "validate_stream",
         "Manifest had invalid version: 4; expected 1, 2, or 3"},
        {"version too long", "wpkD\n1234567890\n", version, "validate_stream",
         "Failed to read version from manifest header"},
        {"magic with a tab", "wpkD\t\n1\n1.0 100\n", version, "validate_stream",
         "Stream had invalid magic: wpkD\t"},
        {"magic, tab and text", "wpkD\tx\n1\n1.0 100\n", version, "validate_stream",
         "Failed to read magic"},
        {"other magic", "wpkE\n1\n1.0 100\n", version, "validate_stream",
         "Stream had invalid magic: wpkE"},
        {"no expected version is \"0 \"", "wpkD\n1\n0 \n", none, "", ""},
        {"no expected version, other line", "wpkD\n1\n0\n", none, "validate_stream",
         "Got manifest for version \"0\", but expected version \"0 \""},
        {"other source version", "wpkD\n1\n1.0 101\n", version, "validate_stream",
         "Got manifest for version \"1.0 101\", but expected version \"1.0 100\""},
        {"newline in the expected version",
         "wpkD\n1\n1.0 1 00\n",
         {"1.0", "1\n00", nullptr, nullptr},
         "",
         ""},
        {"expected version too long",
         "wpkD\n1\n1.0 100\n",
         {std::string(500, 'v').c_str(), "0123456789", nullptr, nullptr},
         "",
         ""},
        {"header ends in the version line", "wpkD\n1\n1.0 100", version, "validate_stream",
         "Failed to read manifest source version"},
        {"no expected hash", "wpkD\n2\n0 \n" + kHash + "\n", none, "validate_stream",
         "expected_infoplisthash is NULL"},
        {"other hash", "wpkD\n2\n1.0 100\n" + std::string(64, 'b') + "\n", version,
         "validate_stream", "compare of info plist hash failed"},
        {"shorter hash", "wpkD\n2\n1.0 100\n" + kHash.substr(1) + "\n", version, "validate_stream",
         "compare of info plist hash failed"},
        {"hash too long", "wpkD\n2\n1.0 100\n" + kHash + "a\n", version, "validate_stream",
         "Failed to read stream"},
    };
    // The long expected text is made here, where its storage lives.
    std::string longFirst(501, 'v');
    cases[13].expected.sourceVersionFirst = longFirst.c_str();
    cases[13].function = "validate_stream";
    cases[13].message =
        "Incoming expected source version string \"" + longFirst + " 0123456789\" was too long";
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearLines();
        // A command after a valid header shows the header reads stop at its end.
        std::string text = c.function.empty() ? c.header + "xEOF\n" : c.header;
        DeltaManifestStream stream = streamOver(text);
        bool ok = validate_stream(stream, c.expected);
        EXPECT_EQ(ok, c.function.empty()) << allMessages();
        if (ok)
            EXPECT_EQ(stream.offset, c.header.size()); // exactly its header lines
        else
            EXPECT_TRUE(logged(c.function, c.message)) << allMessages();
    }
}

TEST_F(DeltaManifestTest, SupportedDeviceSets) {
    struct Case {
        const char* name;
        std::string line;
        const std::vector<std::string>* expected;
        std::vector<std::string> messages;
    } cases[] = {
        {"equal sets", "w2 w1", &kDevices, {}},
        {"equal with a repeat", "w1 w2 w1", &kDevices, {}},
        {"empty, none expected", "", nullptr, {}},
        {"empty, an empty list expected", "", &kNoDevices, {}},
        {"empty, some expected",
         "",
         &kDevices,
         {"Existing app lists supported devices but there were none in the manifest"}},
        {"some, none expected",
         "w1",
         nullptr,
         {"Target app had no supported devices but patch did: "}},
        {"one missing from the patch",
         "w1",
         &kDevices,
         {"Expected supported devices had devices that were not in patch: "}},
        {"one not expected",
         "w1 w2 w3",
         &kDevices,
         {"Patch listed devices that were not in expected supported devices: "}},
        {"both differences",
         "w1 w3",
         &kDevices,
         {"Expected supported devices had devices that were not in patch: ",
          "Patch listed devices that were not in expected supported devices: "}},
        {"two spaces make an empty name",
         "w1  w2",
         &kDevices,
         {"Patch listed devices that were not in expected supported devices: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLines();
        std::string text = c.line + "\n";
        DeltaManifestStream stream = streamOver(text);
        EXPECT_EQ(validate_supported_devices(stream, c.expected), c.messages.empty());
        for (const std::string& message : c.messages) {
            bool found = false;
            for (const auto& line : lines())
                found = found || (line.function == "validate_supported_devices" &&
                                  line.message.rfind(message, 0) == 0);
            EXPECT_TRUE(found) << message << "\n" << allMessages();
        }
    }
    clearLines();
    std::string text = "w1 w3\n";
    DeltaManifestStream stream = streamOver(text);
    validate_supported_devices(stream, &kDevices);
    EXPECT_TRUE(loggedContaining("w2")) << allMessages();
    EXPECT_TRUE(loggedContaining("w3")) << allMessages();
}

TEST_F(DeltaManifestTest, Commands) {
    const char* fn = "read_next_manifest_command";
    struct Case {
        const char* name;
        std::string text;
        char command; // 0: fails
        std::string path;
        std::string message;
    } cases[] = {
        {"leave out", "+a/b\n", '+', "a/b", ""},
        {"minus", "-a\tnext", '-', "a", ""},
        {"patch", "^bin/x\n", '^', "bin/x", ""},
        {"touch", "=a\t1700000000\n", '=', "a", ""},
        {"negative touch time", "=a\t-5\n", '=', "a", ""},
        {"24-digit touch time", "=a\t" + std::string(5, '0') + "1000000000000000000\n", '=', "a",
         ""},
        {"end", "xEOF\n", 'x', "EOF", ""},
        {"end with more text", "xEOF and more\n", 'x', "EOF and more", ""},
        {"1023-byte argument", "+" + std::string(1023, 'p') + "\n", '+', std::string(1023, 'p'),
         ""},
        {"1024-byte argument", "+" + std::string(1024, 'p') + "\n", 0, "",
         "Failed to read arg1 of command 43"},
        {"argument without end", "+abc", 0, "", "Failed to read arg1 of command 43"},
        {"unknown command", "?a\n", 0, "", "Stream had invalid command: 63"},
        {"zero byte command", std::string("\0a\n", 3), 0, "", "Stream had invalid command: 0"},
        {"touch time 0", "=a\t0\n", 0, "", "Invalid touch time \"0\" found for path \"a\""},
        {"touch time not a number", "=a\t12x\n", 0, "", "Failed to read arg2 of command 61"},
        {"25-digit touch time", "=a\t" + std::string(25, '1') + "\n", 0, "",
         "Failed to read arg2 of command 61"},
        {"touch time past 64 bits", "=a\t99999999999999999999\n", 0, "",
         "Failed to read arg2 of command 61"},
        {"touch time missing", "=a\n", 0, "", "Failed to read arg2 of command 61"},
        {"malformed end", "xEO\n", 0, "", "Got malformed EOF marker"},
        {"one byte left", "x", 0, "", "Expected to read 1 bytes but stream didn't have that many"},
        {"nothing left", "", 0, "", "Failed to read command from manifest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLines();
        DeltaManifestStream stream = streamOver(c.text);
        DeltaManifestCommand command;
        bool ok = read_next_manifest_command(stream, command);
        ASSERT_EQ(ok, c.command != 0) << allMessages();
        EXPECT_LE(stream.offset, stream.length);
        if (!ok) {
            EXPECT_TRUE(logged(fn, c.message)) << allMessages();
            continue;
        }
        EXPECT_EQ(command.command, c.command);
        EXPECT_EQ(std::string(command.path), c.path);
    }
}

class DeltaManifestFileTest : public DeltaLogTest {
protected:
    testsupport::TempDir dir{"delta_manifest"};
    DeltaManifestExpectations none{};
};

TEST_F(DeltaManifestFileTest, SizeLimitIsExactly512MiB) {
    std::string header = "wpkD\n1\n0 \nxEOF\n";
    std::string path = dir.file("manifest");
    writeFile(path, header);
    ASSERT_EQ(truncate(path.c_str(), off_t(kDeltaManifestMaxSize)), 0);
    auto manifest = open_delta_manifest(path.c_str(), none);
    ASSERT_TRUE(manifest) << allMessages();
    EXPECT_EQ(manifest->stream().length, kDeltaManifestMaxSize);
    EXPECT_EQ(manifest->stream().offset, 10u);
    manifest.reset();

    ASSERT_EQ(truncate(path.c_str(), off_t(kDeltaManifestMaxSize) + 1), 0);
    EXPECT_FALSE(open_delta_manifest(path.c_str(), none));
    EXPECT_TRUE(logged("open_delta_manifest", "Manifest file at " + path +
                                                  " is too big (536870913); refusing to deal "
                                                  "with it."))
        << allMessages();
}

TEST_F(DeltaManifestFileTest, UnusableFilesFail) {
    writeFile(dir.file("empty"), "");
    writeFile(dir.file("bad"), "wpkD\n9\n");
    writeFile(dir.file("good"), "wpkD\n1\n0 \n");
    ASSERT_EQ(symlink(dir.file("good").c_str(), dir.file("link").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string message;
    } cases[] = {
        {"missing", "Could not open " + dir.file("missing") + ": No such file or directory"},
        {"link", "Could not open " + dir.file("link") + ": Too many levels of symbolic links"},
        {"empty", "Failed to map file at " + dir.file("empty") + "; error Invalid argument"},
        {"fifo", "Failed to map file at " + dir.file("fifo") + "; error Invalid argument"},
        {"bad", "Invalid manifest file at " + dir.file("bad")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLines();
        EXPECT_FALSE(open_delta_manifest(dir.file(c.name).c_str(), none));
        EXPECT_TRUE(logged("open_delta_manifest", c.message)) << allMessages();
    }
    EXPECT_TRUE(open_delta_manifest(dir.file("good").c_str(), none));
}

// Whoever can write the manifest can truncate it while the helper reads it: what was opened
// is read from memory, so a truncated file neither ends the reader (SIGBUS) nor changes it.
TEST_F(DeltaManifestFileTest, AManifestTruncatedAfterOpeningIsReadAsItWas) {
    std::string path = dir.file("manifest");
    std::string text = "wpkD\n1\n0 \n";
    for (int i = 0; i < 2000; ++i)
        text += "+dir/file" + std::to_string(i) + "\n";
    text += "xEOF\n";
    writeFile(path, text);
    auto manifest = open_delta_manifest(path.c_str(), none);
    ASSERT_TRUE(manifest) << allMessages();
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    DeltaManifestCommand command;
    int read = 0;
    while (read_next_manifest_command(manifest->stream(), command) && command.command == '+')
        ++read;
    EXPECT_EQ(read, 2000);
    EXPECT_EQ(command.command, 'x');
}

} // namespace
