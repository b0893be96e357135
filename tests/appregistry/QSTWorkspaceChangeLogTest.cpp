// The change log's anchors, appends, and what it answers and forgets for sessions.
#include "appregistry/QSTWorkspaceChangeLog.h"
#include "platform/kz/KZDeletedObject.h"

#include <gtest/gtest.h>

namespace appregistry {
namespace {

using Anchor = QSTWorkspaceChangeLogAnchor;
using Ids = std::vector<std::string>;

// The description check below spells this UUID out, so the two have to change together.
const platform::Uuid kRegistry = *platform::Uuid::parse("5B0E0F39-7A51-4C59-9E2C-51A6B1E0D001");
const platform::Uuid kRebuilt = *platform::Uuid::parse("5B0E0F39-7A51-4C59-9E2C-51A6B1E0D002");

// Deleted objects will do as changes, because the tests look only at their syncId().
QSTChangeList changesOf(const Ids& ids) {
    QSTChangeList out;
    for (const auto& id : ids)
        out.push_back(std::make_shared<platform::kz::KZDeletedObject>(id));
    return out;
}

Ids idsOf(const QSTChangeList& changes) {
    Ids out;
    for (const auto& change : changes)
        out.push_back(change->syncId());
    return out;
}

class QSTWorkspaceChangeLogTest : public ::testing::Test {
protected:
    void add(const Ids& ids, const platform::Uuid& uuid, uint64_t sequenceNumber) {
        log_->addChanges(changesOf(ids), uuid, sequenceNumber);
    }
    // The start anchor at 10, then [a] at 12.0, [b c] at 12.1, [d] at 14.0.
    void addThree() {
        add({"a"}, kRegistry, 12);
        // Repeats sequence number 12, so this entry becomes 12.1. The 14 that follows is a new
        // number and starts at sub-sequence 0 again.
        add({"b", "c"}, kRegistry, 12);
        add({"d"}, kRegistry, 14);
    }
    // Runs the work through performClientWorkWithBlock and hands its result out. The optional
    // spares the result type a default constructor. Both the capture by reference and the
    // dereference at the end rely on the block having run before the call returns.
    template <class F> auto onQueue(F work) {
        std::optional<std::invoke_result_t<F>> out;
        log_->performClientWorkWithBlock([&] { out.emplace(work()); });
        return std::move(*out);
    }
    std::vector<Anchor> entryAnchors() {
        return onQueue([&] {
            // Anchors are copied out inside the block, so the caller holds nothing that points
            // into the log.
            std::vector<Anchor> out;
            for (const auto& entry : log_->entries())
                out.push_back(entry.anchor());
            return out;
        });
    }
    Anchor start() {
        return onQueue([&] { return log_->startAnchor(); });
    }

    // Starts with no entries; 10 is the start anchor, which the expectations below count from.
    std::shared_ptr<QSTWorkspaceChangeLog> log_ = std::make_shared<QSTWorkspaceChangeLog>(Anchor(kRegistry, 10));
};

TEST_F(QSTWorkspaceChangeLogTest, AnchorsOrderBySequenceThenSubSequenceUnderOneUUID) {
    // The results are seen from this anchor, 12.1: Descending means the other one is lower. 11.5
    // is lower despite its larger sub-sequence, because the sequence number decides first.
    const Anchor a(kRegistry, 12, 1);
    struct Case {
        const char* name;
        Anchor other;
        QSTComparisonResult result;
    } cases[] = {
        {"lower sequence", Anchor(kRegistry, 11, 5), QSTComparisonResult::Descending},
        {"same sequence, lower sub-sequence", Anchor(kRegistry, 12), QSTComparisonResult::Descending},
        {"equal", Anchor(kRegistry, 12, 1), QSTComparisonResult::Same},
        {"same sequence, higher sub-sequence", Anchor(kRegistry, 12, 2), QSTComparisonResult::Ascending},
        {"higher sequence", Anchor(kRegistry, 13), QSTComparisonResult::Ascending},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(a.isComparableToAnchor(c.other));
        EXPECT_EQ(a.compare(c.other), c.result);
    }
    // The numbers are the same and only the UUID differs, which is enough to make the two anchors
    // impossible to order.
    EXPECT_FALSE(a.isComparableToAnchor(Anchor(kRebuilt, 12, 1)));
    EXPECT_EQ(Anchor(kRegistry, 3).subSequenceNumber(), 0u);

    const std::string text = a.description();
    // rfind from position 0 can match only at the start, so this is a prefix test. The address
    // after 0x differs from run to run and is not compared.
    EXPECT_EQ(text.rfind("<QSTWorkspaceChangeLogAnchor: 0x", 0), 0u) << text;
    EXPECT_NE(text.find("; UUID=5B0E0F39-7A51-4C59-9E2C-51A6B1E0D001; sequenceNumber=12; subSequenceNumber=1>"),
              std::string::npos)
        << text;
    const std::string entry = QSTWorkspaceChangeLogEntry(changesOf({"a", "b"}), a).description();
    EXPECT_NE(entry.find("; changeCount=2; anchor=<QSTWorkspaceChangeLogAnchor: "), std::string::npos) << entry;
}

TEST_F(QSTWorkspaceChangeLogTest, EntriesAtOneSequenceNumberCountSubSequences) {
    // The start anchor already uses 10.0, so an entry at 10 becomes 10.1. A batch with no changes
    // still makes an entry.
    add({}, kRegistry, 10);
    add({"a"}, kRegistry, 12);
    add({"b"}, kRegistry, 12);
    add({"c"}, kRegistry, 13);
    EXPECT_EQ(entryAnchors(), (std::vector<Anchor>{Anchor(kRegistry, 10, 1), Anchor(kRegistry, 12, 0),
                                                   Anchor(kRegistry, 12, 1), Anchor(kRegistry, 13, 0)}));
    // Adding entries does not move the start; clearing them does.
    EXPECT_EQ(start(), Anchor(kRegistry, 10));
}

TEST_F(QSTWorkspaceChangeLogTest, AnotherRegistryUUIDStartsTheLogOverAtItsAnchor) {
    addThree();
    // The new UUID drops the old entries and does not keep [e] either: the log is empty and starts
    // at 5.0. The next batch at 5 is then entry 5.1.
    add({"e"}, kRebuilt, 5);
    EXPECT_TRUE(entryAnchors().empty());
    EXPECT_EQ(start(), Anchor(kRebuilt, 5));
    add({"f"}, kRebuilt, 5);
    EXPECT_EQ(entryAnchors(), std::vector<Anchor>{Anchor(kRebuilt, 5, 1)});
}

TEST_F(QSTWorkspaceChangeLogTest, ChangesSinceAnAnchor) {
    addThree();
    // An answer begins with the entry at the anchor itself, so 12.1 gives [b c] and [d], while 13
    // lies between entries and gives [d]. With no anchor, another UUID, or an anchor below the
    // start such as 9.4, the log cannot tell what is missing and answers truncated.
    struct Case {
        const char* name;
        std::optional<Anchor> anchor;
        bool truncated;
        Ids changes;
    } cases[] = {
        {"the start anchor", Anchor(kRegistry, 10), false, {"a", "b", "c", "d"}},
        {"the first entry's anchor", Anchor(kRegistry, 12, 0), false, {"a", "b", "c", "d"}},
        {"the second entry's anchor", Anchor(kRegistry, 12, 1), false, {"b", "c", "d"}},
        {"between entries", Anchor(kRegistry, 13), false, {"d"}},
        {"after the last", Anchor(kRegistry, 15), false, {}},
        {"no anchor", std::nullopt, true, {}},
        {"another UUID", Anchor(kRebuilt, 12), true, {}},
        {"before the start", Anchor(kRegistry, 9, 4), true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSTWorkspaceChangeLogResult result = onQueue([&] { return log_->changesSinceAnchor(c.anchor); });
        EXPECT_EQ(result.isTruncated(), c.truncated);
        // Truncated means no list at all, while an anchor past the last entry gets a list that is
        // empty. The next check treats both as empty, so the difference has to be tested here.
        EXPECT_EQ(result.changes().has_value(), !c.truncated);
        EXPECT_EQ(idsOf(result.changes().value_or(QSTChangeList{})), c.changes);
        // The last anchor comes with a truncated answer too.
        EXPECT_EQ(result.anchor(), Anchor(kRegistry, 14));
    }
}

TEST_F(QSTWorkspaceChangeLogTest, ClearingUpToAnAnchor) {
    // The entry at the anchor is removed as well, and the start moves to the last entry removed,
    // not to the anchor passed: clearing up to 20 gives 14. If nothing is removed, the start stays
    // at 10.
    struct Case {
        const char* name;
        Anchor anchor;
        std::vector<Anchor> left;
        Anchor start;
    } cases[] = {
        {"the second of three", Anchor(kRegistry, 12, 1), {Anchor(kRegistry, 14)}, Anchor(kRegistry, 12, 1)},
        {"after the last", Anchor(kRegistry, 20), {}, Anchor(kRegistry, 14)},
        {"before the first entry", Anchor(kRegistry, 11),
         {Anchor(kRegistry, 12, 0), Anchor(kRegistry, 12, 1), Anchor(kRegistry, 14)}, Anchor(kRegistry, 10)},
        {"the start anchor", Anchor(kRegistry, 10),
         {Anchor(kRegistry, 12, 0), Anchor(kRegistry, 12, 1), Anchor(kRegistry, 14)}, Anchor(kRegistry, 10)},
        {"another UUID", Anchor(kRebuilt, 20),
         {Anchor(kRegistry, 12, 0), Anchor(kRegistry, 12, 1), Anchor(kRegistry, 14)}, Anchor(kRegistry, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing alters the log, so each case gets one of its own.
        log_ = std::make_shared<QSTWorkspaceChangeLog>(Anchor(kRegistry, 10));
        addThree();
        log_->performClientWorkWithBlock([&] { log_->clearChangesUpToAnchor(c.anchor); });
        EXPECT_EQ(entryAnchors(), c.left);
        EXPECT_EQ(start(), c.start);
    }
}

TEST_F(QSTWorkspaceChangeLogTest, ClearingAllMakesTheLastAnchorTheStart) {
    addThree();
    log_->performClientWorkWithBlock([&] { log_->clearAllChanges(); });
    EXPECT_TRUE(entryAnchors().empty());
    EXPECT_EQ(start(), Anchor(kRegistry, 14));
    EXPECT_EQ(onQueue([&] { return log_->lastAnchor(); }), Anchor(kRegistry, 14));
    // Clearing an empty log keeps 14 and does not fall back to the first start, 10.
    log_->performClientWorkWithBlock([&] { log_->clearAllChanges(); });
    EXPECT_EQ(start(), Anchor(kRegistry, 14));
}

TEST_F(QSTWorkspaceChangeLogTest, EntriesFromAnIndex) {
    addThree();
    EXPECT_EQ(onQueue([&] { return log_->_entriesFromIndex(1).size(); }), 2u);
    EXPECT_EQ(onQueue([&] { return log_->_entriesFromIndex(3).size(); }), 0u);
    // The largest index there is: the answer must be an empty list, with no wrap-around in the
    // index arithmetic.
    EXPECT_EQ(onQueue([&] { return log_->_entriesFromIndex(size_t(-1)).size(); }), 0u);
}

} // namespace
} // namespace appregistry
