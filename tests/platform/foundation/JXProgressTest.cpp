/*
 * Tests a tree of progress objects: changes in a child flow up to its parent's fraction and
 * observers, while a cancel flows down to the children. A child is added with a number of the
 * parent's units, and these stand for all of the child's work, whatever its own total.
 */
#include "platform/foundation/JXProgress.h"

#include <gtest/gtest.h>

using platform::JXProgress;

namespace {

TEST(JXProgressTest, ChildrenCountForTheirPendingUnits) {
    auto parent = JXProgress::discreteProgressWithTotalUnitCount(10);
    auto child = JXProgress::discreteProgressWithTotalUnitCount(4);
    parent->addChild(child, 6);
    parent->setCompletedUnitCount(2);
    child->setCompletedUnitCount(2); // half of 6 units
    // The parent's own 2 units plus half of the child's 6 make 5 of 10. completedUnitCount stays
    // at 2, since the child's units are added only once it has finished, which then gives 8.
    EXPECT_DOUBLE_EQ(parent->fractionCompleted(), 0.5);
    EXPECT_EQ(parent->completedUnitCount(), 2);
    child->setCompletedUnitCount(4); // finished: its units are the parent's
    EXPECT_EQ(parent->completedUnitCount(), 8);
    EXPECT_DOUBLE_EQ(parent->fractionCompleted(), 0.8);
    parent->setCompletedUnitCount(10);
    EXPECT_TRUE(parent->isFinished());
    EXPECT_DOUBLE_EQ(parent->fractionCompleted(), 1.0);
}

TEST(JXProgressTest, ObserversSeeTheirOwnAndTheirChildrensChanges) {
    auto parent = JXProgress::discreteProgressWithTotalUnitCount(1);
    auto child = JXProgress::discreteProgressWithTotalUnitCount(100);
    parent->addChild(child, 1);
    int seen = 0;
    int token = parent->addObserver([&seen] { ++seen; });
    child->setCompletedUnitCount(50);
    // One change in the child calls the parent's observer once; after removal by token the count
    // must stay at 1.
    EXPECT_EQ(seen, 1);
    parent->removeObserver(token);
    child->setCompletedUnitCount(60);
    EXPECT_EQ(seen, 1);
}

TEST(JXProgressTest, CancelReachesChildrenAndRunsEachHandlerOnce) {
    auto parent = JXProgress::discreteProgressWithTotalUnitCount(2);
    auto child = JXProgress::discreteProgressWithTotalUnitCount(1);
    auto grandchild = JXProgress::discreteProgressWithTotalUnitCount(1);
    parent->addChild(child, 1);
    child->addChild(grandchild, 1);
    int parentRuns = 0, grandchildRuns = 0;
    parent->setCancellationHandler([&parentRuns] { ++parentRuns; });
    grandchild->setCancellationHandler([&grandchildRuns] { ++grandchildRuns; });
    parent->cancel();
    // The second cancel must change nothing, or the handlers would run twice. child has no handler
    // yet, but still passes the cancel on to grandchild.
    parent->cancel();
    EXPECT_TRUE(child->isCancelled());
    EXPECT_TRUE(grandchild->isCancelled());
    EXPECT_EQ(parentRuns, 1);
    EXPECT_EQ(grandchildRuns, 1);
    // Too late for the cancel: run at once. Added to a cancelled parent: cancelled.
    int lateRuns = 0;
    child->setCancellationHandler([&lateRuns] { ++lateRuns; });
    EXPECT_EQ(lateRuns, 1);
    auto late = JXProgress::discreteProgressWithTotalUnitCount(1);
    parent->addChild(late, 1);
    EXPECT_TRUE(late->isCancelled());
    // A child's cancel stays its own.
    auto other = JXProgress::discreteProgressWithTotalUnitCount(1);
    auto otherChild = JXProgress::discreteProgressWithTotalUnitCount(1);
    other->addChild(otherChild, 1);
    otherChild->cancel();
    EXPECT_FALSE(other->isCancelled());
}

} // namespace
