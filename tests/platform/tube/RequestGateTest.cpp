/*
 * Checks how the gate bounds the requests running at once, hands freed room to waiters in their
 * order, and reads its limit from text. It all runs on one thread, so a turn has been given by the
 * time the call that freed the room returns.
 */
#include "platform/tube/RequestGate.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::tube::RequestGate;

TEST(RequestGate, WaitersGetTheirTurnsInOrderAsRequestsFinish) {
    RequestGate gate(2);
    auto first = gate.enter();
    EXPECT_FALSE(gate.waitForRoom([] { return true; })) << "room left: nothing to wait for";
    auto second = gate.enter();
    EXPECT_TRUE(gate.full());

    std::vector<std::string> turns;
    // Builds a waiter that records its turn. Its result tells the gate whether anyone took the
    // turn: false, as for b, makes the gate try the next waiter at once.
    auto waiter = [&turns](std::string name, bool alive) {
        return [&turns, name, alive] {
            turns.push_back(name + (alive ? "" : " (gone)"));
            return alive;
        };
    };
    ASSERT_TRUE(gate.waitForRoom(waiter("a", true)));
    ASSERT_TRUE(gate.waitForRoom(waiter("b", false)));
    ASSERT_TRUE(gate.waitForRoom(waiter("c", true)));
    ASSERT_TRUE(gate.waitForRoom(waiter("d", true)));

    first.reset(); // one turn: a
    EXPECT_EQ(turns, (std::vector<std::string>{"a"}));
    auto third = gate.enter(); // a took it
    second.reset();            // b has gone, so the turn passes to c
    EXPECT_EQ(turns, (std::vector<std::string>{"a", "b (gone)", "c"}));
    // c gave its turn up without taking it (its channel closed): d has it.
    gate.passOn();
    EXPECT_EQ(turns, (std::vector<std::string>{"a", "b (gone)", "c", "d"}));
    // The one place still held is third's. First and second were reset, and the turns given to c
    // and d count for nothing until someone calls enter.
    EXPECT_EQ(gate.running(), 1u);
}

TEST(RequestGate, TheSettingIsAWholePositiveNumber) {
    struct Case {
        const char* text;
        std::optional<std::size_t> expected;
    };
    // Zero, a minus sign, trailing text, an empty string and no string at all give no value, and
    // no fallback number is put in their place.
    const Case cases[] = {
        {"48", 48},           {"1", 1},           {"0", std::nullopt},    {"-1", std::nullopt},
        {"4x", std::nullopt}, {"", std::nullopt}, {nullptr, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        EXPECT_EQ(RequestGate::parseLimit(c.text), c.expected);
    }
    EXPECT_GE(RequestGate::defaultLimit(), 1u);
}

} // namespace
