#include "platform/notify/NotificationCenter.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

using platform::Dictionary;
using platform::notify::NotificationCenter;

TEST(NotificationCenter, DeliversToObserversOfTheNameOnThePostingThreadBeforeReturning) {
    NotificationCenter center;
    std::vector<std::string> seen;
    std::thread::id observerThread;
    center.addObserver("a", [&](const Dictionary& info) {
        observerThread = std::this_thread::get_id();
        seen.push_back("a:" + info.at("k").asString());
    });
    center.addObserver("b", [&](const Dictionary&) { seen.push_back("b"); });
    center.post("a", {{"k", "v"}});
    EXPECT_EQ(seen, std::vector<std::string>{"a:v"});
    EXPECT_EQ(observerThread, std::this_thread::get_id());
}

TEST(NotificationCenter, RemovedObserversAreNotCalledEvenLaterInTheSamePost) {
    NotificationCenter center;
    int second = 0;
    NotificationCenter::Token secondToken = 0;
    center.addObserver("n", [&](const Dictionary&) { center.removeObserver(secondToken); });
    secondToken = center.addObserver("n", [&](const Dictionary&) { ++second; });
    center.post("n");
    center.post("n");
    EXPECT_EQ(second, 0);
}

TEST(NotificationCenter, AnObserverMayPostAndAddWithoutDeadlock) {
    NotificationCenter center;
    int inner = 0;
    center.addObserver("outer", [&](const Dictionary&) {
        center.addObserver("inner", [&](const Dictionary&) { ++inner; });
        center.post("inner");
    });
    center.post("outer");
    EXPECT_EQ(inner, 1);
}
