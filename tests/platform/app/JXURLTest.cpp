#include "platform/app/JXURL.h"

#include <gtest/gtest.h>

using platform::app::JXURL;

TEST(JXURL, SplitsWhatAppsRead) {
    struct Case {
        const char* text;
        bool valid;
        const char* scheme;
        const char* host;
        const char* path;
    } cases[] = {
        {"StridelogApp://Summary/today?day=3#top", true, "StridelogApp", "summary", "/today"},
        {"meridians://city", true, "meridians", "city", ""},
        {"https://user@example.org:8080/a/b", true, "https", "example.org", "/a/b"},
        {"mailto:someone@example.org", true, "mailto", "", "someone@example.org"},
        {"x:///only/a/path", true, "x", "", "/only/a/path"},
        {"no scheme here", false, "", "", ""},
        {"://host", false, "", "", ""},
        {"1abc://host", false, "", "", ""},
        {"", false, "", "", ""},
        {"a:b\nc", false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = JXURL::URLWithString(c.text);
        ASSERT_EQ(url.has_value(), c.valid);
        if (!url)
            continue;
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->absoluteString(), c.text);
    }
}

TEST(JXURL, QueryItemsAreDecodedInOrder) {
    auto url = JXURL::URLWithString("app://h?id=Paris%20Nord&flag&&x=1+2&bad=%zz&cut=%4");
    ASSERT_TRUE(url);
    using Items = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(
        url->queryItems(),
        (Items{{"id", "Paris Nord"}, {"flag", ""}, {"x", "1 2"}, {"bad", "%zz"}, {"cut", "%4"}}));
    EXPECT_EQ(url->valueForQueryItem("id"), "Paris Nord");
    EXPECT_FALSE(url->valueForQueryItem("missing"));
}
