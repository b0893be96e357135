// The diagnostic's text: its fixed lines, its blocks and a file that is not there.
#include "songlibrary/Daemon/diagnostics/SVDDatabaseFileDiagnostic.h"
#include "songlibrary/Daemon/diagnostics/SVDMutableDiagnostic.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace svdtest {
namespace {

using songvaultd::SVDDescribedImport;
using songvaultd::SVDMutableDiagnostic;

// Checks the diagnostic's rendered text, first with nothing set and then with clients, imports and
// connections filled in. block() cuts one titled section out of the text, so a test can compare it
// exactly without depending on its neighbours. The other tests cover the description of a database
// file that does not exist and the writing of a diagnostic to disk.
std::string block(const std::string& text, const std::string& title) {
    const size_t at = text.find(title + ":");
    // The length runs through the blank line that ends the block: a title at 40 with its blank
    // line at 60 gives 20 + 2 = 22 characters.
    return at == std::string::npos ? "" : text.substr(at, text.find("\n\n", at) + 2 - at);
}

TEST(SVDDiagnosticTest, BlocksAndTheReasonLine) {
    SVDMutableDiagnostic plain;
    const std::string text = plain.description();
    EXPECT_EQ(text.find("Reason:"), std::string::npos);
    // Only the start is compared, because the collection time follows it.
    EXPECT_EQ(text.rfind("Songvault Diagnostic\nCollected at ", 0), 0u);
    EXPECT_EQ(block(text, "Active Clients"), "Active Clients:\n(None)\n\n");
    EXPECT_NE(text.find("\nLocked: NO\n\n"), std::string::npos);
    EXPECT_NE(text.find("\nWriter State: ACTIVE\n\n"), std::string::npos);
    EXPECT_NE(text.find("\nLast Importer Error: (null)\n\n"), std::string::npos);

    SVDMutableDiagnostic filled(std::string("Debug Signal"));
    filled.setLocked(true);
    filled.setWriterSuspended(true);
    // Clients are given as functions that return their text, not as finished strings.
    filled.setActiveClients({[] { return "<a>"; }, [] { return "<b>"; }});
    // An import carries two descriptions; the block below shows the long one, with its line break
    // kept.
    filled.setActiveImportOperations(
        {SVDDescribedImport{[] { return "short"; }, [] { return "long\n  more"; }}});
    // Only the busy writers are given, so the available ones must show up as (None) and not be
    // left out.
    filled.setLibraryConnectionDiagnostics(
        {{"/db", platform::Dictionary{{"busyWriters", platform::Array{"w1"}}}}});
    const std::string full = filled.description();
    EXPECT_NE(full.find("Reason: Debug Signal\n\nLocked: YES\n\n"), std::string::npos);
    EXPECT_NE(full.find("Writer State: SUSPENDED"), std::string::npos);
    EXPECT_EQ(block(full, "Active Clients"), "Active Clients:\n<a>\n<b>\n\n");
    EXPECT_EQ(block(full, "Active Import Operations"),
              "Active Import Operations:\nlong\n  more\n\n");
    EXPECT_NE(full.find("Library at path \"/db\"\n    Writer Available Connections:\n    (None)\n\n"
                        "    Writer Busy Connections:\n    w1\n\n"),
              std::string::npos)
        << full;
    // The text ends in a blank line even after the last block.
    EXPECT_EQ(full.substr(full.size() - 2), "\n\n");
}

TEST(SVDDiagnosticTest, AFileThatIsNotThereHasNoAttributes) {
    testsupport::TempDir tmp;
    songvaultd::SVDDatabaseFileDiagnostic missing(tmp.file("Missing.db"));
    EXPECT_TRUE(missing.processesWithOpenFileHandles().empty());
    EXPECT_FALSE(missing.fileAttributes());
    EXPECT_NE(missing.description().find("\n  path: " + tmp.file("Missing.db") +
                                         "\n  processes with open file handles: ()\n  file "
                                         "attributes: (null)\n}"),
              std::string::npos)
        << missing.description();
}

TEST(SVDDiagnosticTest, WrittenToAFileAsItsText) {
    testsupport::TempDir tmp;
    SVDMutableDiagnostic diagnostic(std::string("Database Reinitialization"));
    platform::Error error;
    ASSERT_TRUE(diagnostic.writeToFile(tmp.file("SongvaultDiagnostic.log"), &error))
        << error.description();
    std::ifstream in(tmp.file("SongvaultDiagnostic.log"));
    std::stringstream text;
    text << in.rdbuf();
    // The text includes its collection time, so equality also needs both renderings to show the
    // same one.
    EXPECT_EQ(text.str(), diagnostic.description());
    // Missing parent folders are not created: the write fails and fills in the error.
    EXPECT_FALSE(diagnostic.writeToFile(tmp.file("no/such/folder/x.log"), &error));
    EXPECT_FALSE(error.domain().empty());
}

} // namespace
} // namespace svdtest
