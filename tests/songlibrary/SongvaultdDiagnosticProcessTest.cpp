// Operation 3's text against its golden file, with what changes from run to run masked.
#include "tests/songlibrary/SongvaultdProcessFixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace svdtest {
namespace {

const char* kGolden = VELBIN_TEST_SOURCE_DIR "/tests/songlibrary/goldens/diagnostic.txt";

// The process list sorted by name, without pids; roots, identifiers, addresses, dates and
// numbers as placeholders. The start-up keep-alive is left out: whether it is still open
// depends on how soon the first request came.
std::string masked(std::string text, const std::string& root) {
    for (size_t at = text.find(root); at != std::string::npos; at = text.find(root, at))
        text.replace(at, root.size(), "<root>");
    std::regex holders(R"(processes with open file handles: \(((?:[^()\n]*\([0-9]+\))*)\))");
    std::smatch match;
    if (std::regex_search(text, match, holders)) {
        std::vector<std::string> names;
        std::regex holder(R"(([^,() ]+) \([0-9]+\))");
        const std::string list = match[1].str();
        for (std::sregex_iterator it(list.begin(), list.end(), holder), end; it != end; ++it)
            names.push_back((*it)[1].str());
        std::sort(names.begin(), names.end());
        std::string sorted;
        for (const auto& name : names)
            sorted += (sorted.empty() ? "" : ", ") + name;
        text.replace(size_t(match.position(0)), size_t(match.length(0)),
                     "processes with open file handles: (" + sorted + ")");
    }
    text = std::regex_replace(text, std::regex("\nKeep-alive for SongvaultService initialization"),
                              "");
    text = std::regex_replace(
        text, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"), "<uuid>");
    text = std::regex_replace(text, std::regex("0x[0-9a-f]+"), "<address>");
    text = std::regex_replace(text, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z"), "<date>");
    return std::regex_replace(text, std::regex("\\b[0-9]+(\\.[0-9]+)?\\b"), "<n>");
}

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SongvaultdDiagnosticProcessTest : public SongvaultdProcessFixture {};

TEST_F(SongvaultdDiagnosticProcessTest, TheTextListsClientsTransactionsAndWhoHoldsTheFile) {
    // This test process holds the file too.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(host(kLibrary).c_str(), &holder), SQLITE_OK);
    auto result = device.run(program(kAllowed),
                             {"begin", kLibrary, "0", "update", "T1", "DELETE FROM t WHERE n = 0",
                              "diagnostic", "end", "T1", "rollback"});
    sqlite3_close(holder);
    ASSERT_EQ(result.exitCode, 0) << result.err << daemonLog();
    const std::string out = result.out;
    const size_t from = out.find("Songvault Diagnostic");
    const size_t to = out.rfind("end ok");
    ASSERT_NE(from, std::string::npos) << out;
    ASSERT_NE(to, std::string::npos) << out;
    const std::string actual = masked(out.substr(from, to - from), device.root());
    if (const char* update = std::getenv("VELBIN_UPDATE_GOLDENS");
        update && std::string(update) == "1")
        std::ofstream(kGolden) << actual;
    EXPECT_EQ(actual, readAll(kGolden));
}

} // namespace
} // namespace svdtest
