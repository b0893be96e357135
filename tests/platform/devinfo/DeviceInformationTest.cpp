/*
 * Checks which source an answer comes from: values set for testing win over the answers file under
 * the device root, which wins over the built-in defaults. The fixture makes a fresh root for each
 * test and clears the testing answers afterwards, since these live in the process and not in the
 * root. Tests change the file between queries, and the next query has to show the change without a
 * reload call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "tests/support/TempDir.h"

using namespace platform;
using namespace platform::devinfo;

namespace {

class DeviceInformationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(createFreshDeviceRoot(root));
        setDeviceRoot(root);
    }
    void TearDown() override { resetAnswersForTesting(); }

    testsupport::TempDir dir{"devinfo"};
    // Built from dir, so it must stay declared after it.
    std::string root = dir.path() + "/watch";
};

constexpr uint64_t kGigabyte = 1ull << 30;

} // namespace

// Only the defaults other code branches on: a customer build with a secure element, one
// user and no second element; a device identifier; a disk whose parts add up.
TEST_F(DeviceInformationTest, DefaultsAreWhatLaterCodeAssumes) {
    struct Case {
        const char* key;
        bool answer;
    } cases[] = {
        {"InternalBuild", false},
        {"HasSEP", true},
        {"MultiUserCapable", false},
        {"SecondSecureElementCondition", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto answer = QDCopyAnswer(c.key);
        ASSERT_TRUE(answer);
        // The type is asserted apart from the value, so a number 0 or 1 would not do.
        ASSERT_TRUE(answer->isBool());
        EXPECT_EQ(answer->asBool(), c.answer);
    }
    std::string udid = QDCopyAnswer("UniqueDeviceID")->asString();
    EXPECT_EQ(udid.size(), 40u);
    EXPECT_TRUE(std::all_of(udid.begin(), udid.end(), ::isxdigit));

    Value disk = *QDCopyAnswer("DiskUsage");
    EXPECT_TRUE(disk.find("DiskBytes")->isUInt());
    // 32 * 2^30 is 34359738368, more than 32 bits can hold, so these sizes need a 64-bit type.
    EXPECT_EQ(disk.find("DiskBytes")->asUInt(), 32 * kGigabyte);
    EXPECT_EQ(disk.find("SystemBytes")->asUInt() + disk.find("DataBytes")->asUInt(),
              32 * kGigabyte);
}

TEST_F(DeviceInformationTest, AnswersFileOverridesDefaultsAndIsReReadWhenItChanges) {
    EXPECT_FALSE(QDGetBoolAnswer("InternalBuild"));
    ASSERT_TRUE(writeAnswers(root, {{"InternalBuild", true}, {"ProductVersion", "2.0"}}));
    EXPECT_TRUE(QDGetBoolAnswer("InternalBuild"));
    EXPECT_EQ(*QDCopyAnswer("ProductVersion"), Value("2.0"));
    // A key the file does not mention keeps its default.
    EXPECT_EQ(*QDCopyAnswer("BuildVersion"), Value("b100"));

    // A later write adds to the file; a null takes an answer back to its default.
    ASSERT_TRUE(writeAnswers(root, {{"ProductVersion", Value()}, {"DeviceClass", "Phone"}}));
    // The second write did not name InternalBuild, so the true from the first one stays.
    EXPECT_TRUE(QDGetBoolAnswer("InternalBuild"));
    EXPECT_EQ(*QDCopyAnswer("ProductVersion"), Value("1.0"));
    EXPECT_EQ(*QDCopyAnswer("DeviceClass"), Value("Phone"));
    EXPECT_EQ(copyAllAnswers().at("DeviceClass"), Value("Phone"));
}

TEST_F(DeviceInformationTest, CorruptAnswersFileLeavesTheDefaults) {
    ASSERT_TRUE(writeAnswers(root, {{"ProductType", "Watch9,9"}}));
    // This replaces the whole file, so the Watch9,9 written just before must be gone too and not
    // linger from an earlier read.
    ASSERT_TRUE(writeFileAtomically(DevicePath(kAnswersPath), "not a property list"));
    EXPECT_EQ(*QDCopyAnswer("ProductType"), Value("velwatch-a1"));
}

TEST_F(DeviceInformationTest, MissingAnswersAreNoneOrFalse) {
    EXPECT_FALSE(QDCopyAnswer("NoSuchKey"));
    EXPECT_FALSE(QDCopyAnswer("ArtworkTraits"));
    EXPECT_FALSE(QDGetBoolAnswer("NoSuchKey"));
    // Keys without an answer are left out of the result, not mapped to null.
    EXPECT_EQ(QDCopyMultipleAnswers({"ProductType", "NoSuchKey", "HasSEP"}),
              (Dictionary{{"ProductType", "velwatch-a1"}, {"HasSEP", true}}));
}

TEST_F(DeviceInformationTest, BoolAnswerTakesBooleansAndNumbersOnly) {
    // Numbers count as true when they are not zero: 0.5 is true, so it is not cut to the integer 0
    // first. A string is not parsed, so "YES" is false, and so is an array that has elements.
    struct Case {
        const char* name;
        Value answer;
        bool expected;
    } cases[] = {
        {"true", true, true},       {"false", false, false}, {"nonzero", 7, true},
        {"zero", 0, false},         {"fraction", 0.5, true}, {"string", "YES", false},
        {"array", Array{1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setAnswerForTesting("Flag", c.answer);
        EXPECT_EQ(QDGetBoolAnswer("Flag"), c.expected);
    }
}

TEST_F(DeviceInformationTest, TestingAnswersWinAndANullHidesOne) {
    ASSERT_TRUE(writeAnswers(root, {{"ProductType", "Watch2,1"}}));
    setAnswerForTesting("ProductType", "Watch3,1");
    // A null set here hides the default, unlike a null given to writeAnswers, which brings the
    // default back.
    setAnswerForTesting("HasSEP", Value());
    EXPECT_EQ(*QDCopyAnswer("ProductType"), Value("Watch3,1"));
    EXPECT_FALSE(QDCopyAnswer("HasSEP"));
    EXPECT_EQ(copyAllAnswers().count("HasSEP"), 0u);

    // Dropping the testing answers uncovers the layers below: the file's Watch2,1 and the default
    // true for HasSEP.
    resetAnswersForTesting();
    EXPECT_EQ(*QDCopyAnswer("ProductType"), Value("Watch2,1"));
    EXPECT_TRUE(QDGetBoolAnswer("HasSEP"));
}
