// Copy, merge, equality, hash and the dictionary form, which all come from the field table.
#include "platform/protobuf/PBCodable.h"

#include <gtest/gtest.h>

#include <limits>

#include "GoldenConvert.h"

namespace platform::protobuf::golden {
namespace {

// The count is marked present even when it is 0, and tags stay unset.
std::shared_ptr<Leaf> makeLeaf(const std::string& name, uint32_t count) {
    auto l = std::make_shared<Leaf>();
    l->name = name;
    l->count = {count, true};
    return l;
}

// Sets every field except far. The tests for equality and the dictionary form count on far being
// absent, and some equality cases rebuild the leaf and the list element from the values used here,
// so change them together. The doubles and integers are exact, which lets a round trip be compared
// for equality.
Everything full() {
    Everything e;
    e.flag = {true, true};
    e.small = {3, true};
    e.signedValue = {-4, true};
    e.large = {1ull << 40, true};
    e.real = {2.25, true};
    e.text = "text";
    e.blob = platform::Data{1, 2};
    e.leaf = makeLeaf("leaf", 1);
    e.names = std::vector<std::string>{"a", "b"};
    e.leaves = std::vector<std::shared_ptr<Leaf>>{makeLeaf("x", 2)};
    e.stamp = {5, true};
    return e;
}

TEST(PBCodableTest, CopyToSetsPresentFieldsAndSharesObjects) {
    Everything source;
    source.small = {7, true};
    source.leaf = makeLeaf("shared", 1);
    source.names.emplace(); // empty: leaves the target's list alone
    Everything target;
    target.text = "kept";
    target.names = std::vector<std::string>{"old"};
    target.leaves = std::vector<std::shared_ptr<Leaf>>{makeLeaf("old", 0)};
    source.copyTo(target);
    EXPECT_EQ(target.small.value, 7u);
    EXPECT_TRUE(target.small.has);
    EXPECT_EQ(target.text, "kept");
    // Compares addresses: after copyTo both messages hold the same Leaf, so a change through one
    // shows in the other.
    EXPECT_EQ(target.leaf, source.leaf);
    EXPECT_EQ(target.names, (std::vector<std::string>{"old"}));
    EXPECT_EQ(target.leaves->size(), 1u);

    // A list with elements replaces the target's list instead of adding to it: the result has two
    // entries, not three.
    source.names = std::vector<std::string>{"new1", "new2"};
    source.copyTo(target);
    EXPECT_EQ(target.names, (std::vector<std::string>{"new1", "new2"}));
}

TEST(PBCodableTest, CopyIsDeep) {
    const Everything source = full();
    auto copy = source.copy();
    EXPECT_TRUE(copy->isEqual(source));
    // These two compare pointers, so they prove that new objects were made; isEqual above has
    // already shown that their contents match.
    EXPECT_NE(copy->leaf, source.leaf);
    EXPECT_NE((*copy->leaves)[0], (*source.leaves)[0]);
    copy->leaf->name = "changed";
    EXPECT_EQ(source.leaf->name, "leaf");
    // Copies through a reference to the base class, where the static type no longer tells which
    // message it is; the result must still be a whole Everything.
    auto viaBase = static_cast<const PBCodable&>(source).copyWithZone();
    EXPECT_TRUE(viaBase->isEqual(source));
}

TEST(PBCodableTest, MergeTakesOverScalarsAppendsListsAndMergesMessages) {
    Everything mine;
    mine.small = {1, true};
    mine.large = {9, true};
    mine.names = std::vector<std::string>{"one"};
    mine.leaf = makeLeaf("mine", 1);
    // Leaves the value 1 in place but marks it absent, so the 5 merged in below fills an unset
    // field of a nested message that already exists.
    mine.leaf->count.has = false;
    Everything other;
    other.small = {2, true};
    other.names = std::vector<std::string>{"two", "three"};
    other.leaf = std::make_shared<Leaf>();
    other.leaf->count = {5, true};
    other.leaves = std::vector<std::shared_ptr<Leaf>>{makeLeaf("l", 1)};
    mine.mergeFrom(other);
    EXPECT_EQ(mine.small.value, 2u);
    EXPECT_EQ(mine.large.value, 9u);
    // The list from other goes after the one already there, in order, whereas small was simply
    // replaced by the 2.
    EXPECT_EQ(mine.names, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(mine.leaf->name, "mine");
    EXPECT_EQ(mine.leaf->count.value, 5u);
    // mine had no leaves list, so the merge has to create one; stop here if it did not, since the
    // next line looks inside it.
    ASSERT_TRUE(mine.leaves);
    EXPECT_EQ(mine.leaves->size(), 1u);
}

TEST(PBCodableTest, MergeIntoItselfDoublesItsLists) {
    Everything e;
    e.names = std::vector<std::string>{"a", "b"};
    // Source and target are the same list. Appending may move the storage being read, and a loop
    // that ran to the current end would never finish, so the elements to add must be fixed before
    // the list grows.
    e.mergeFrom(e);
    EXPECT_EQ(e.names, (std::vector<std::string>{"a", "b", "a", "b"}));
}

TEST(PBCodableTest, Equality) {
    struct Case {
        const char* name;
        std::function<void(Everything&)> change;
        bool equal;
    };
    // Each change is applied to one of two equal messages. An absent scalar is equal whatever
    // value it stores, nested messages and elements are compared by content and not by address,
    // and a missing list is not equal to an empty one.
    const Case cases[] = {
        {"same fields", [](Everything&) {}, true},
        {"an unset scalar whose stored value differs",
         [](Everything& e) { e.far.value = 99; }, true},
        {"a present false against an absent bool", [](Everything& e) { e.flag = {false, true}; },
         false},
        {"a present 0 against an absent uint32", [](Everything& e) { e.far = {0, true}; }, false},
        {"an empty list against none", [](Everything& e) { e.names->clear(); }, true},
        {"no list against an empty one", [](Everything& e) { e.names.reset(); }, false},
        {"a nested field differs", [](Everything& e) { e.leaf->count.value = 2; }, false},
        {"a nested message of equal value", [](Everything& e) { e.leaf = makeLeaf("leaf", 1); },
         true},
        {"an element differs", [](Everything& e) { (*e.leaves)[0] = makeLeaf("y", 2); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Everything a = full();
        // Emptied before the copy, so both sides start with a list that is present but has no
        // elements; resetting it then changes presence alone.
        a.names->clear();
        // The copy has to be deep. With a shared leaf, changing the count through b would change a
        // as well, and the two would still be equal.
        Everything b = *a.copy();
        c.change(b);
        EXPECT_EQ(a.isEqual(b), c.equal);
        // Equal messages must hash alike. Unequal ones may collide, so nothing is asked of their
        // hashes.
        if (c.equal) {
            EXPECT_EQ(a.hash(), b.hash());
        }
    }
    // Both are empty and their tables match, so it is the type alone that makes them unequal.
    EXPECT_FALSE(Envelope().isEqual(ClearingEnvelope()));
}

TEST(PBCodableTest, HashIsTheXorOfFieldContributions) {
    struct Case {
        const char* name;
        std::function<void(Everything&)> fill;
        uint32_t hash;
    };
    // An integer contributes itself times 2654435761, cut to 32 bits: 2 gives 5308871522 -
    // 4294967296 = 1013904226. A double does the same with its rounded magnitude and adds its
    // fraction: 2.25 gives 1013904226 for the 2 plus 1073741823, a quarter of 4294967295 rounded
    // down, which is 2087646049. A present false hashes like an absent field, so the hash cannot
    // tell them apart. Equal contributions from two fields cancel out.
    const Case cases[] = {
        {"nothing", [](Everything&) {}, 0},
        {"an unset scalar", [](Everything& e) { e.small.value = 5; }, 0},
        {"true", [](Everything& e) { e.flag = {true, true}; }, 2654435761u},
        {"false", [](Everything& e) { e.flag = {false, true}; }, 0},
        {"uint32 2", [](Everything& e) { e.small = {2, true}; }, 1013904226u},
        {"uint64 cut to its low 32 bits", [](Everything& e) { e.large = {(1ull << 32) + 3, true}; },
         3668339987u},
        {"int32 -1", [](Everything& e) { e.signedValue = {-1, true}; }, 1640531535u},
        {"two scalars", [](Everything& e) {
             e.small = {2, true};
             e.stamp = {3, true};
         },
         1013904226u ^ 3668339987u},
        {"double 1.0", [](Everything& e) { e.real = {1.0, true}; }, 2654435761u},
        {"double 2.5 rounds up", [](Everything& e) { e.real = {2.5, true}; }, 3668339987u},
        {"double 2.25 adds its fraction", [](Everything& e) { e.real = {2.25, true}; },
         2087646049u},
        {"double -2.25 as its magnitude", [](Everything& e) { e.real = {-2.25, true}; },
         2087646049u},
        {"double infinity", [](Everything& e) { e.real = {std::numeric_limits<double>::infinity(), true}; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Everything e;
        c.fill(e);
        EXPECT_EQ(e.hash(), c.hash);
    }
}

TEST(PBCodableTest, DictionaryForm) {
    Everything e = full();
    // Empties the list but keeps it present, for the check on leaves further down.
    e.leaves->clear();
    const platform::Dictionary d = e.dictionaryRepresentation();
    EXPECT_EQ(d.at("flag"), platform::Value(true));
    // The kind is checked as well as the number, because unsigned fields, the fixed-width one
    // included, must not turn into signed values.
    EXPECT_TRUE(d.at("small").isUInt());
    EXPECT_EQ(d.at("small").asUInt(), 3u);
    EXPECT_TRUE(d.at("signedValue").isInt());
    EXPECT_EQ(d.at("signedValue").asInt(), -4);
    EXPECT_TRUE(d.at("large").isUInt());
    EXPECT_TRUE(d.at("real").isDouble());
    EXPECT_TRUE(d.at("stamp").isUInt());
    EXPECT_EQ(d.at("text"), platform::Value("text"));
    EXPECT_EQ(d.at("blob"), platform::Value(platform::Data{1, 2}));
    EXPECT_EQ(d.at("leaf").asDictionary().at("name"), platform::Value("leaf"));
    EXPECT_EQ(d.at("names").count(), 2u);
    EXPECT_EQ(d.count("leaves"), 0u); // a repeated message with no elements has no entry
    EXPECT_EQ(d.count("far"), 0u);

    // A second message is needed because the lists are now the other way round: names is empty and
    // leaves has an element.
    Everything lists;
    lists.names.emplace();
    lists.leaves = std::vector<std::shared_ptr<Leaf>>{makeLeaf("z", 0)};
    const platform::Dictionary l = lists.dictionaryRepresentation();
    EXPECT_EQ(l.at("names").count(), 0u); // a repeated string goes in whenever its list exists
    EXPECT_EQ(l.at("leaves").asArray().at(0).asDictionary().at("name"), platform::Value("z"));
}

TEST(PBCodableTest, DescriptionIsTheBaseDescriptionAndTheDictionary) {
    Leaf l;
    l.name = "n";
    const std::string text = l.description();
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix. The address after 0x changes from run to run, which is why only the two ends of the
    // text are checked.
    EXPECT_EQ(text.rfind("<platform::protobuf::golden::Leaf: 0x", 0), 0u) << text;
    const std::string dictionary = platform::Value(l.dictionaryRepresentation()).description();
    EXPECT_EQ(text.substr(text.size() - dictionary.size()), dictionary);
    EXPECT_EQ(text[text.size() - dictionary.size() - 1], ' ');
}

TEST(PBCodableTest, ReadingKeepsFieldsTheStreamDoesNotCarry) {
    Everything e;
    e.text = "before";
    e.small = {1, true};
    // Key 10 is field 2 as a varint, so the stream carries small and nothing else.
    const auto bytes = fromHex("10 02");
    PBDataReader reader(bytes);
    ASSERT_TRUE(e.readFrom(reader));
    EXPECT_EQ(e.text, "before");
    EXPECT_EQ(e.small.value, 2u);
}

TEST(PBCodableTest, ReadingOverAValueReplacesIt) {
    struct Case {
        const char* name;
        std::string textBefore;
        platform::Data blobBefore;
        const char* hex;
        std::string text;
        platform::Data blob;
    };
    // Keys 32 and 3a are fields 6 and 7, text and blob. The 40-byte values would show up any bytes
    // left behind when a shorter value is read into storage already in use, and a length of 0 must
    // clear what was there.
    const Case cases[] = {
        {"longer over shorter", "a", {1}, "32 03 61 62 63 3a 02 07 08", "abc", {7, 8}},
        {"shorter over longer", std::string(40, 'x'), platform::Data(40, 9), "32 01 62 3a 01 05",
         "b", {5}},
        {"empty over something", "text", {1, 2}, "32 00 3a 00", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Everything e;
        e.text = c.textBefore;
        e.blob = c.blobBefore;
        const auto bytes = fromHex(c.hex);
        PBDataReader reader(bytes);
        ASSERT_TRUE(e.readFrom(reader));
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.blob, c.blob);
    }
}

// The messages of a list are read into shared blocks; each stays valid on its own, and a list
// longer than a block reads whole and in order.
TEST(PBCodableTest, AReadListElementOutlivesItsMessageAndSiblings) {
    Everything e;
    e.leaves.emplace();
    for (uint32_t i = 0; i < 100; ++i)
        e.leaves->push_back(makeLeaf("leaf " + std::to_string(i), i));
    auto back = Everything::initWithData(e.data());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->leaves->size(), 100u);
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ((*back->leaves)[i]->count.value, i);
    // Takes its own reference to one element from the middle of the list.
    std::shared_ptr<Leaf> kept = (*back->leaves)[40];
    // Drops the message and with it the other 99 elements; from here on kept is the only handle,
    // and the element must stay both readable and writable.
    back.reset();
    EXPECT_EQ(kept->name, "leaf 40");
    kept->name = "changed";
    EXPECT_TRUE(kept->isEqual(*makeLeaf("changed", 40)));
}

TEST(PBCodableTest, RoundTripOfEveryKind) {
    const Everything e = full();
    auto back = Everything::initWithData(e.data());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(e));
    // Checked apart from equality, since the hash is worked out from the fields on its own.
    EXPECT_EQ(back->hash(), e.hash());
}

} // namespace
} // namespace platform::protobuf::golden
