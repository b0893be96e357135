/*
 * Tests the index that keeps one record per identifier. A short fixed sequence covers lookup,
 * replacement and removal, and a long pseudo-random one compares the index with a std::map that
 * receives the same changes.
 */
#include "containers/storage/QRVContainerIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace crated;

namespace {

// Makes a new object on each call, so an old and a new record for one identifier can be told apart
// by pointer.
QRVContainerIndex::Record recordFor(const std::string& identifier) {
    return std::make_shared<QRVMetadata>(501, platform::Uuid::random(), 2, identifier,
                                         std::nullopt, FileURL(), std::nullopt);
}

} // namespace

TEST(QRVContainerIndexTest, PutFindReplaceErase) {
    QRVContainerIndex index;
    EXPECT_EQ(index.find("com.example.app"), nullptr);
    EXPECT_FALSE(index.erase("com.example.app"));

    auto first = recordFor("com.example.app");
    index.put(first);
    ASSERT_NE(index.find("com.example.app"), nullptr);
    EXPECT_EQ(*index.find("com.example.app"), first);
    // One character short of a stored identifier: a prefix must not match.
    EXPECT_EQ(index.find("com.example.ap"), nullptr);
    EXPECT_EQ(index.find(""), nullptr);

    auto second = recordFor("com.example.app");
    index.put(second);
    // Putting a known identifier replaces its record instead of adding a second one.
    EXPECT_EQ(index.size(), 1u);
    EXPECT_EQ(*index.find("com.example.app"), second);

    EXPECT_TRUE(index.erase("com.example.app"));
    EXPECT_EQ(index.find("com.example.app"), nullptr);
    EXPECT_TRUE(index.empty());
}

// Erasing from the middle of a run of neighbours must leave every other entry findable,
// through growth and wrap-around of the table: checked against a map after every step.
TEST(QRVContainerIndexTest, AgreesWithAMapThroughManyChanges) {
    QRVContainerIndex index;
    std::map<std::string, QRVContainerIndex::Record> model;
    // The fixed seed makes a failing step repeat on the next run.
    std::mt19937 random(17);
    for (int step = 0; step < 20000; ++step) {
        const std::string identifier = "com.example.app" + std::to_string(random() % 300);
        if (random() % 3 == 0) {
            // Identifiers that are absent get erased too, and both sides must then report that
            // nothing was removed.
            EXPECT_EQ(index.erase(identifier), model.erase(identifier) == 1) << identifier;
        } else {
            auto record = recordFor(identifier);
            index.put(record);
            model[identifier] = record;
        }
        ASSERT_EQ(index.size(), model.size());
        // Sizes are compared at every step, but all 300 identifiers only at steps 0, 97, 194 and
        // so on.
        if (step % 97 != 0)
            continue;
        for (int i = 0; i < 300; ++i) {
            const std::string probe = "com.example.app" + std::to_string(i);
            const auto* found = index.find(probe);
            auto expected = model.find(probe);
            ASSERT_EQ(found != nullptr, expected != model.end()) << probe << " at " << step;
            if (found)
                EXPECT_EQ(*found, expected->second);
        }
    }
    EXPECT_EQ(index.records().size(), model.size());
}
