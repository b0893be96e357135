/*
 * Checks that the world clock's loggers come from one fixed table indexed by category number, and
 * that an index outside it stops the process.
 */
#include "worldclock/ZHLLogging.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using meridians::ZHLLogForCategory;

TEST(TimeAppLoggingTest, NineCategoriesOfOneSubsystemWithTheWorldClockFifth) {
    const std::vector<std::string> names = {"MirlTimeApps",
                                            "TimeAppServices",
                                            "MirlTimer",
                                            "MirlAlarm",
                                            "MirlStopwatch",
                                            "Meridians",
                                            "MirlClockAlertProvider",
                                            "MirlClockActivateProvider",
                                            "Tool"};
    // Has to be fatal: the loop indexes names by category number, so a longer table would read
    // past the vector's end.
    ASSERT_EQ(names.size(), size_t(meridians::ZHLLoggingCategoryCount));
    for (int i = 0; i < meridians::ZHLLoggingCategoryCount; ++i) {
        EXPECT_EQ(ZHLLogForCategory(i).subsystem(), "com.velbin.mirltimeapps");
        EXPECT_EQ(ZHLLogForCategory(i).category(), names[size_t(i)]) << i;
        EXPECT_EQ(&ZHLLogForCategory(i), &ZHLLogForCategory(i)); // made once
    }
    EXPECT_EQ(&meridians::MRDLog(), &ZHLLogForCategory(5));
}

TEST(TimeAppLoggingDeathTest, ACategoryPastTheTableStopsWithTheAssertion) {
    // Nine categories make 8 the last valid index. As signed numbers -1 < 9 would hold, so a
    // negative has to be refused separately or compared as unsigned.
    EXPECT_DEATH(ZHLLogForCategory(9), "category < ZHLLoggingCategoryCount");
    EXPECT_DEATH(ZHLLogForCategory(-1), "category < ZHLLoggingCategoryCount");
}
