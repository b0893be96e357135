/*
 * Tests Dictionary, a map kept sorted in an array, mainly by running it beside std::map and
 * comparing the two after the same operations. expectSame is the shared check: sizes first, then
 * the entries in key order. Further tests cover ranges and repeated keys, lookup by other string
 * types, arguments that refer into the dictionary itself, merging, and equality.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>
#include <string_view>

#include "platform/foundation/Value.h"

using namespace platform;

namespace {

using Reference = std::map<std::string, Value>;

void expectSame(const Dictionary& d, const Reference& m) {
    // This check must be fatal: with equal sizes the loop below cannot step d's iterator past its
    // end. It ends only this function, so a caller that wants to stop has to look at HasFailure.
    ASSERT_EQ(d.size(), m.size());
    auto it = d.begin();
    for (const auto& [key, value] : m) {
        EXPECT_EQ(it->first, key);
        EXPECT_EQ(it->second, value);
        ++it;
    }
}

// Long keys too, so that moving entries within the array moves heap-held text.
std::string keyFor(uint32_t n) {
    return n % 3 == 0 ? "a long key that does not fit inline #" + std::to_string(n)
                      : "k" + std::to_string(n);
}

} // namespace

// Every operation callers use gives the result std::map gives, step by step.
TEST(Dictionary, BehavesLikeStdMapUnderRandomOperations) {
    // A fixed seed makes the sequence the same on each run, so a failing step can be reproduced.
    // Only 40 different keys over 4000 steps make repeated inserts and successful erases frequent.
    std::mt19937 random(17);
    Dictionary d;
    Reference m;
    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE(step);
        std::string key = keyFor(random() % 40);
        int64_t n = int64_t(random() % 1000);
        switch (random() % 10) {
        case 0: d[key] = n, m[key] = n; break;
        case 1: EXPECT_EQ(d.insert({key, n}).second, m.insert({key, n}).second); break;
        case 2: EXPECT_EQ(d.emplace(key, n).second, m.emplace(key, n).second); break;
        case 3: EXPECT_EQ(d.try_emplace(key, n).second, m.try_emplace(key, n).second); break;
        case 4: EXPECT_EQ(d.insert_or_assign(key, n).second, m.insert_or_assign(key, n).second); break;
        case 5: EXPECT_EQ(d.erase(key), m.erase(key)); break;
        case 6: {
            auto dl = d.lower_bound(key), du = d.upper_bound(key);
            auto ml = m.lower_bound(key), mu = m.upper_bound(key);
            EXPECT_EQ(std::distance(d.begin(), dl), std::distance(m.begin(), ml));
            EXPECT_EQ(std::distance(d.begin(), du), std::distance(m.begin(), mu));
            break;
        }
        case 7: {
            EXPECT_EQ(d.count(key), m.count(key));
            EXPECT_EQ(d.contains(key), m.contains(key));
            auto found = d.find(key);
            ASSERT_EQ(found != d.end(), m.find(key) != m.end());
            if (found != d.end()) {
                EXPECT_EQ(found->second, m.at(key));
            }
            break;
        }
        case 8: {
            // Hinted insertion, with a hint that is as often wrong as right.
            auto hint = random() % 2 ? d.end() : d.begin();
            d.insert(hint, {key, n});
            m.insert({key, n});
            break;
        }
        default: {
            // Erasing while iterating: the loop must go on from the iterator that erase returns
            // and not advance as well, or it would skip an entry. Values run from 0 to 999, so n =
            // 0 removes nothing and a large n nearly everything.
            int64_t below = n;
            for (auto it = d.begin(); it != d.end();)
                it = it->second.asInt() < below ? d.erase(it) : std::next(it);
            std::erase_if(m, [&](const auto& e) { return e.second.asInt() < below; });
            break;
        }
        }
        expectSame(d, m);
        // Once the two differ, later steps would mostly repeat the same failure.
        if (HasFailure())
            return;
    }
}

TEST(Dictionary, BuildsSortedAndKeepsTheFirstOfRepeatedKeysAsStdMapDoes) {
    Dictionary d{{"b", 1}, {"a", 2}, {"b", 3}, {"c", 4}};
    Reference m{{"b", 1}, {"a", 2}, {"b", 3}, {"c", 4}};
    expectSame(d, m);
    Reference source{{"z", 1}, {"y", 2}};
    expectSame(Dictionary(source.begin(), source.end()), source);

    Dictionary more{{"m", 1}};
    Reference moreMap{{"m", 1}};
    Reference range{{"z", 1}, {"a", 2}, {"m", 3}};
    // "m" is already there, so its 1 stays and the range's 3 is ignored; of the two "b" entries
    // inserted next, the first wins. The result is a=2, b=1, m=1, z=1.
    more.insert(range.begin(), range.end());
    moreMap.insert(range.begin(), range.end());
    more.insert({{"b", 1}, {"b", 2}});
    moreMap.insert({{"b", 1}, {"b", 2}});
    expectSame(more, moreMap);

    Dictionary::Entries read{{"b", 1}, {"a", 2}, {"b", 3}, {"a", 5}};
    expectSame(Dictionary::fromUnsortedKeepingLast(std::move(read)), {{"a", 5}, {"b", 3}});
}

TEST(Dictionary, LooksUpByAnyStringFormAndAtThrowsForMissingKeys) {
    Dictionary d{{"alpha", 1}, {"beta", 2}};
    std::string_view view = "beta";
    EXPECT_EQ(d.find("alpha")->second, Value(1));
    EXPECT_EQ(d.find(view)->second, Value(2));
    EXPECT_EQ(d.at(std::string("beta")), Value(2));
    EXPECT_TRUE(d.contains(view));
    EXPECT_EQ(d.erase(view), 1u);
    EXPECT_THROW(d.at("beta"), std::out_of_range);
    const Dictionary& c = d;
    EXPECT_THROW(c.at("gamma"), std::out_of_range);
}

// The insertion moves the entry the argument refers to, whether the array grows or not.
TEST(Dictionary, InsertionTakesAValueFromTheSameDictionaryBeforeMovingEntries) {
    // With four spare places the three insertions fit into the reserved array; with none it may
    // have to grow. "a", "0" and "00" all sort before "b", so each insertion shifts the entry its
    // own argument refers to.
    for (size_t spare : {0, 4}) {
        SCOPED_TRACE(spare);
        Dictionary d{{"b", "a value long enough to live on the heap"}, {"c", 3}};
        d.reserve(d.size() + spare);
        Value expected = d.at("b");
        d.insert_or_assign("a", d.find("b")->second);
        d.try_emplace("0", d.find("b")->second);
        d.emplace("00", d.find("b")->second);
        EXPECT_EQ(d.at("a"), expected);
        EXPECT_EQ(d.at("0"), expected);
        EXPECT_EQ(d.at("00"), expected);
        EXPECT_EQ(d.at("b"), expected);
    }
}

TEST(Dictionary, MergeMovesOnlyTheMissingKeys) {
    Dictionary d{{"a", 1}, {"c", 3}};
    Dictionary other{{"a", 10}, {"b", 20}, {"d", 40}};
    // The entry for "a" stays behind in other with its 10, since d already has that key and keeps
    // its 1.
    d.merge(other);
    expectSame(d, {{"a", 1}, {"b", 20}, {"c", 3}, {"d", 40}});
    expectSame(other, {{"a", 10}});
}

TEST(Dictionary, EqualityAndDescriptionFollowKeyOrderNotInsertionOrder) {
    Dictionary forward, backward;
    for (int i = 0; i < 20; ++i) {
        forward[keyFor(uint32_t(i))] = i;
        backward[keyFor(uint32_t(19 - i))] = 19 - i;
    }
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(Value(forward).description(), Value(backward).description());
    backward["k1"] = 0;
    EXPECT_NE(forward, backward);
}
