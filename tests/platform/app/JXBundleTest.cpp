#include "platform/app/JXBundle.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using platform::app::JXBundle;
namespace fs = std::filesystem;

namespace {

struct BundleFolder {
    fs::path path = fs::path(::testing::TempDir()) / ("bundle-" + std::to_string(getpid()));
    BundleFolder() { fs::create_directories(path / "en.lproj"); }
    ~BundleFolder() { fs::remove_all(path); }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(path / "en.lproj" / name) << text;
    }
};

} // namespace

TEST(JXBundle, ReadsTablesAndFallsBackToTheDefault) {
    BundleFolder b;
    b.write("Localizable.strings", "/* the rings */\n\"MOVE\" = \"Move\";\n"
                                   "// a comment\n\"QUOTE\" = \"say \\\"hi\\\"\\n\";\n"
                                   "\"Stand Hours\"=\"Stand Hours\";");
    JXBundle bundle(b.path.string());
    EXPECT_EQ(bundle.localizedStringForKey("MOVE", "fallback"), "Move");
    EXPECT_EQ(bundle.localizedStringForKey("QUOTE", ""), "say \"hi\"\n");
    EXPECT_EQ(bundle.localizedStringForKey("Stand Hours", ""), "Stand Hours");
    EXPECT_EQ(bundle.localizedStringForKey("MISSING", "fallback"), "fallback");
    EXPECT_EQ(bundle.localizedStringForKey("MISSING", ""), "MISSING");
    EXPECT_EQ(bundle.localizedStringForKey("MOVE", "x", "NoSuchTable"), "x");
    EXPECT_EQ(bundle.pathForResource("../Localizable", "strings"), "");
}

TEST(JXBundle, ABrokenTableAnswersEveryKeyWithItsDefault) {
    const char* broken[] = {
        "\"A\" = \"1\";\n\"B\" = \"2\"",  // no semicolon
        "\"A\" = \"1\";\n\"B\" \"2\";",   // no equals
        "\"A\" = \"1;",                   // unterminated
        "\"A\" = \"1\"; /* never closed", // open comment
        "A = \"1\";",                     // unquoted key
        "\"A\" = \"1\\",                  // escape at the end
    };
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        BundleFolder b;
        b.write("Accessibility.strings", text);
        JXBundle bundle(b.path.string());
        EXPECT_EQ(bundle.localizedStringForKey("A", "default", "Accessibility"), "default");
    }
}
