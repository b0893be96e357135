/*
 * Makes metadata items by type number, removes one type again and checks which requests are
 * refused. Types 1 to 3 are known, and their keys come from keyForType, so the tests don't repeat
 * the key strings. Failures give an empty result and fill in the error passed by pointer.
 */
#include "platform/media/QIVideoMetadata.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::media;

namespace {

TEST(QIVideoMetadataTest, ItemsAreMadeAndRemovedByType) {
    std::vector<MVMetadataItem> items = {{"title", "Tower"}};
    for (uint8_t type : {1, 2, 3}) {
        // The cast makes the trace show a number; a uint8_t would print as a character.
        SCOPED_TRACE(int(type));
        auto made = QIVideoMetadata::metadataItemsWithMetadataType(type, Value("AB-12"), nullptr);
        ASSERT_TRUE(made);
        ASSERT_EQ(made->size(), 1u);
        EXPECT_EQ((*made)[0].key, QIVideoMetadata::keyForType(type));
        EXPECT_EQ((*made)[0].value, "AB-12");
        items.insert(items.end(), made->begin(), made->end());
    }
    // Each type has its own key: removing one leaves the others and the movie's own items.
    auto left = QIVideoMetadata::arrayByRemovingMetadataItemOfType(2, items, nullptr);
    ASSERT_TRUE(left);
    // The list held title, 1, 2 and 3; without type 2 three remain, in their old order.
    ASSERT_EQ(left->size(), 3u);
    EXPECT_EQ((*left)[0].key, "title");
    EXPECT_EQ((*left)[1].key, QIVideoMetadata::keyForType(1));
    EXPECT_EQ((*left)[2].key, QIVideoMetadata::keyForType(3));
}

TEST(QIVideoMetadataTest, UnknownTypesAndValuesOfAnotherKindAreErrors) {
    // 0 and 4 lie just outside the known types. The last two cases use known types, so only the
    // value can be refused.
    struct Case {
        const char* name;
        uint8_t type;
        Value value;
    } cases[] = {
        {"type 0", 0, Value("x")},
        {"type 4", 4, Value("x")},
        {"a number", 1, Value(7)},
        {"null", 2, Value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new error for each case keeps a code from an earlier one from passing the check.
        Error error;
        EXPECT_FALSE(QIVideoMetadata::metadataItemsWithMetadataType(c.type, c.value, &error));
        EXPECT_NE(error.code(), 0);
    }
    Error error;
    // An unknown type is an error even when the list is empty and there is nothing to remove.
    EXPECT_FALSE(QIVideoMetadata::arrayByRemovingMetadataItemOfType(9, {}, &error));
    EXPECT_NE(error.code(), 0);
}

} // namespace
