#include "platform/app/JXHashTable.h"
#include "platform/app/JXObservedProperty.h"

#include <gtest/gtest.h>
#include <string>

using namespace platform::app;

TEST(JXHashTable, MembersThatGoAwayLeaveTheTable) {
    auto table = JXHashTable<std::string>::weakObjectsHashTable();
    auto a = std::make_shared<std::string>("a");
    auto b = std::make_shared<std::string>("b");
    table.addObject(a);
    table.addObject(a);
    table.addObject(b);
    EXPECT_EQ(table.count(), 2u);
    b.reset();
    // Exactly one member alive, though two were added.
    EXPECT_EQ(table.count(), 1u);
    EXPECT_EQ(table.allObjects(), std::vector<std::shared_ptr<std::string>>{a});
    table.removeObject(a.get());
    EXPECT_EQ(table.count(), 0u);
}

TEST(JXObservedProperty, InitialThenNewValuesAndStopping) {
    JXObservedProperty<std::string> displayed("first");
    std::vector<std::string> heard;
    auto token =
        displayed.addObserver(JXKeyValueObservingOptionInitial | JXKeyValueObservingOptionNew |
                                  JXKeyValueObservingOptionOld,
                              [&](const std::string& v, const std::optional<std::string>& old) {
                                  heard.push_back(v + "<" + old.value_or("-"));
                              });
    displayed.set("second");
    displayed.removeObserver(token);
    displayed.set("third");
    EXPECT_EQ(heard, (std::vector<std::string>{"first<-", "second<first"}));
    EXPECT_EQ(displayed.get(), "third");
}
