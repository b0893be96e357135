/*
 * Checks the text that values turn into before they are logged, with the process-wide redaction
 * switch on and off. When it is on, a value becomes a short bracketed hash of its text, so equal
 * texts can be matched without being readable. Numbers are first written as digits and then
 * hashed. The fixture turns the switch on for each test and off again afterwards.
 */
#include "calendarsync/ZULLog.h"
#include "calendarsync/ZULObfuscate.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

namespace {

class ZULObfuscateTest : public ::testing::Test {
protected:
    void SetUp() override { ZULLog::setObfuscate(true); }
    void TearDown() override { ZULLog::setObfuscate(false); }
};

// An opening bracket, eight lowercase hex digits and a closing bracket, ten characters in all. The
// whole text must match, so extra characters fail.
static bool looksRedacted(const std::string& text) {
    return std::regex_match(text, std::regex(R"(\[[0-9a-f]{8}\])"));
}

TEST_F(ZULObfuscateTest, SwitchOffLeavesValuesAsTheyAre) {
    ZULLog::setObfuscate(false);
    EXPECT_EQ(ZULObfuscate(std::optional<std::string>("Dentist")), "Dentist");
    EXPECT_EQ(ZULObfuscate(std::optional<std::string>()), std::nullopt);
    EXPECT_EQ(ZULObfuscate(int64_t(1234)), "1234");
    EXPECT_EQ(ZULObfuscate(2.5), "2.5");
    EXPECT_EQ(ZULObfuscate(7), "7");
    // The largest unsigned 64-bit value, which would print as -1 if it passed through a signed
    // type.
    EXPECT_EQ(ZULObfuscate(uint64_t(18446744073709551615u)), "18446744073709551615");
    EXPECT_EQ(ZULObfuscateDescribed([] { return std::optional<std::string>("x"); }), "x");
}

TEST_F(ZULObfuscateTest, RedactedForms) {
    EXPECT_EQ(ZULObfuscate(std::optional<std::string>()), std::nullopt);
    auto dentist = *ZULObfuscate(std::optional<std::string>("Dentist"));
    EXPECT_TRUE(looksRedacted(dentist)) << dentist;
    EXPECT_EQ(*ZULObfuscate(std::optional<std::string>("Dentist")), dentist);
    EXPECT_NE(*ZULObfuscate(std::optional<std::string>("Dentist ")), dentist);
    // An empty string is still a value and gets a hash, while an absent one stays absent.
    EXPECT_TRUE(looksRedacted(*ZULObfuscate(std::optional<std::string>(""))));
    // A number is redacted as its digits.
    EXPECT_EQ(ZULObfuscate(int64_t(1234)), *ZULObfuscate(std::optional<std::string>("1234")));
    EXPECT_EQ(ZULObfuscateDescribed([] { return std::optional<std::string>(); }), "[VOID]");
    // The return type is spelled out because a body that only throws would otherwise be deduced as
    // void.
    EXPECT_EQ(ZULObfuscateDescribed([]() -> std::optional<std::string> {
                  throw std::runtime_error("no description");
              }),
              "[VOID]");
    EXPECT_EQ(ZULObfuscateDescribed([] { return std::optional<std::string>("Dentist"); }), dentist);
    // A fractional number, through a formatter of no style: whole digits, half to even.
    EXPECT_EQ(ZULObfuscate(2.5), *ZULObfuscate(std::optional<std::string>("2")));
    EXPECT_EQ(ZULObfuscate(3.7), *ZULObfuscate(std::optional<std::string>("4")));
    // Rounding -0.4 gives negative zero, and its sign is kept in the text that is hashed.
    EXPECT_EQ(ZULObfuscate(-0.4), *ZULObfuscate(std::optional<std::string>("-0")));
    // 1e20 is beyond the range of a 64-bit integer, so the digits cannot come from an integer
    // conversion.
    EXPECT_EQ(ZULObfuscate(1e20), *ZULObfuscate(std::optional<std::string>("100000000000000000000")));
    // Long texts, past the hash's 8-byte blocks, stay ten characters.
    EXPECT_TRUE(looksRedacted(*ZULObfuscate(std::optional<std::string>(std::string(1000, 'q')))));
}

} // namespace
