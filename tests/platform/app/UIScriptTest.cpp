#include "platform/app/UIScript.h"

#include <gtest/gtest.h>

using platform::app::UIScript;
using Verb = UIScript::Verb;

TEST(UIScript, ReadsOneVerbALine) {
    const auto script = UIScript::parse("# the first screen\n"
                                        "tap ZUICNavigationController/WUButton[1]\r\n"
                                        "tap 20 30.5\n"
                                        "\n"
                                        "hold 5 6 1.5\n"
                                        "hold WULabel 2\n"
                                        "swipe 0 100 0 10\n"
                                        "crown -0.25\n"
                                        "statusbar\n"
                                        "forcepress 1\n"
                                        "background\n"
                                        "foreground\n"
                                        "url meridians://city?id=3\n"
                                        "snapshot\n"
                                        "test Launch\n"
                                        "wait 0.5\n"
                                        "shot first-screen\n");
    EXPECT_TRUE(script.errors().empty());
    const auto& c = script.commands();
    ASSERT_EQ(c.size(), 15u);
    EXPECT_EQ(c[0].verb, Verb::Tap);
    EXPECT_EQ(c[0].target, "ZUICNavigationController/WUButton[1]");
    EXPECT_EQ(c[0].line, 2);
    EXPECT_EQ(c[1].numbers, (std::vector<double>{20, 30.5}));
    EXPECT_EQ(c[2].numbers, (std::vector<double>{5, 6, 1.5}));
    EXPECT_EQ(c[3].target, "WULabel");
    EXPECT_EQ(c[3].numbers, std::vector<double>{2});
    EXPECT_EQ(c[5].numbers, std::vector<double>{-0.25});
    EXPECT_EQ(c[10].target, "meridians://city?id=3");
    EXPECT_EQ(c[14].verb, Verb::Shot);
    EXPECT_EQ(c[14].target, "first-screen");
    EXPECT_EQ(c[14].line, 17);
}

TEST(UIScript, ABadLineIsReportedWithItsNumberAndSkipped) {
    struct Case {
        const char* line;
        const char* says;
    } cases[] = {
        {"jump 3", "unknown verb"},
        {"tap", "expected tap"},
        {"tap 1", "expected tap"},
        {"tap 1 2 3", "expected tap"},
        {"tap a b", "expected tap"},
        {"hold 1 2 -1", "negative"},
        {"swipe 1 2 3", "expected swipe"},
        {"swipe 1 2 3 nan", "expected swipe"},
        {"crown 1e400", "expected crown"},
        {"wait -2", "expected wait"},
        {"wait 1e9", "expected wait"},
        {"forcepress 1.5", "expected forcepress"},
        {"statusbar now", "statusbar alone"},
        {"shot ../escape", "expected shot"},
        {"shot a/b", "expected shot"},
        {"url", "expected url"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto script = UIScript::parse(std::string("tap 1 1\n") + c.line + "\nwait 1\n");
        ASSERT_EQ(script.errors().size(), 1u);
        EXPECT_EQ(script.errors()[0].line, 2);
        EXPECT_NE(script.errors()[0].message.find(c.says), std::string::npos)
            << script.errors()[0].message;
        ASSERT_EQ(script.commands().size(), 2u);
        EXPECT_EQ(script.commands()[1].line, 3);
    }
}
