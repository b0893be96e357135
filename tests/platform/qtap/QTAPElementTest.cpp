/*
 * Checks how a tree element stores and returns its data. Leaves are built from raw bytes and read
 * back as an integer, a string or a pointer with a length, while containers link children to their
 * parent and look them up by code. The last test separates a leaf that borrows its bytes from one
 * that owns a copy.
 */
#include "platform/qtap/QTAPElement.h"

#include "platform/qtap/QTAPCode.h"

#include <gtest/gtest.h>
#include <vector>

using namespace platform::QTAP;

namespace {

TEST(QTAPElementTest, IntegersAreBigEndianOfOneTwoFourOrEightBytes) {
    // Widths below eight bytes are zero-extended, so {0xFF} is 255 and not -1. Eight bytes fill
    // the whole int64_t, which is why seven 0xFF and a 0xFE read as -2. Other lengths, here 0, 3
    // and 5, give 0.
    const struct {
        std::vector<uint8_t> bytes;
        int64_t value;
    } cases[] = {
        {{0x7F}, 0x7F},
        {{0xFF}, 0xFF},
        {{0x01, 0x02}, 0x0102},
        {{0xFF, 0xFE}, 0xFFFE},
        {{0x12, 0x34, 0x56, 0x78}, 0x12345678},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 0x0102030405060708},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, -2},
        {{}, 0},
        {{0x01, 0x02, 0x03}, 0},
        {{0x01, 0x02, 0x03, 0x04, 0x05}, 0},
    };
    for (const auto& c : cases) {
        // For the empty case data() may be null, so a leaf has to accept a null pointer with
        // length 0.
        const auto leaf = Element::leaf(QTAPCode("svYr"), c.bytes.data(), uint32_t(c.bytes.size()));
        EXPECT_EQ(leaf->integerValue(), c.value) << c.bytes.size() << " bytes";
    }
}

TEST(QTAPElementTest, ATreeKnowsParentsAndFindsTheFirstChildWithACode) {
    const auto root = Element::container(QTAPCode("mlit"));
    const auto flavors = Element::container(QTAPCode("aefl"));
    const uint8_t first[] = {1};
    const uint8_t second[] = {2};
    root->appendChildElement(Element::leaf(QTAPCode("aeHD"), first, 1));
    root->appendChildElement(Element::leaf(QTAPCode("aeHD"), second, 1));
    root->appendChildElement(flavors);
    EXPECT_TRUE(root->isContainer());
    EXPECT_EQ(root->parent(), nullptr);
    EXPECT_EQ(flavors->parent(), root);
    EXPECT_EQ(root->childElementWithCode(QTAPCode("aeHD"))->integerValue(), 1);
    EXPECT_EQ(root->childElementWithCode(QTAPCode("aefl")), flavors);
    EXPECT_EQ(root->childElementWithCode(QTAPCode("svTi")), nullptr);
    // Children sharing a code are both kept; the lookup above merely returns the earlier one.
    EXPECT_EQ(root->childElements().size(), 3u);
}

TEST(QTAPElementTest, AnUncopiedLeafViewsItsMakersBytes) {
    std::vector<uint8_t> bytes = {'a', 'b', 'c'};
    const auto view = Element::leaf(QTAPCode("svTi"), bytes.data(), 3, false);
    const auto copy = Element::leaf(QTAPCode("svTi"), bytes.data(), 3, true);
    bytes[0] = 'z';
    EXPECT_EQ(view->stringValue(), "zbc");
    // The view hands out the vector's own address, so the vector must outlive it and must not
    // reallocate.
    EXPECT_EQ(view->binaryValue(), bytes.data());
    EXPECT_EQ(copy->stringValue(), "abc");
    EXPECT_EQ(copy->binaryLength(), 3u);
}

} // namespace
