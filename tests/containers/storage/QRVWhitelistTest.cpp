/*
 * Checks which identifiers count as well known and that the answer depends on identifier and
 * container class together. System containers belong to class 12 and system groups to class 13, so
 * an identifier from one list is unknown under the other class. The list is a shared object that
 * reflects the kind of build, so the last test changes the build answer and makes the list anew.
 */
#include "containers/storage/QRVWhitelist.h"

#include "tests/containers/storage/StorageFixture.h"

using namespace crated;

namespace {

class QRVWhitelistTest : public storagetest::StorageFixture {};

} // namespace

TEST_F(QRVWhitelistTest, AnswersDependOnTheClass) {
    const QRVWhitelist& list = QRVWhitelist::sharedWhitelist();
    // A fatal check, so that an empty list stops the test before its first element is taken.
    ASSERT_EQ(list.wellknownSystemContainers().size(), 2u);
    const std::string system = list.wellknownSystemContainers().front();
    const std::string group = list.wellknownSystemGroupContainers().front();
    // The last case is 4294967308, whose low 32 bits are 12; a comparison after narrowing would
    // wrongly accept it.
    struct Case {
        std::string identifier;
        uint64_t containerClass;
        bool wellKnown;
    } cases[] = {
        {system, 12, true},
        {system, 13, false},
        {group, 13, true},
        {group, 12, false},
        {system, 2, false},
        {group, 7, false},
        {system, 0, false},
        {"com.example.app", 12, false},
        {system, (1ull << 32) + 12, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.identifier << " class " << c.containerClass);
        EXPECT_EQ(list.containerIdIsWellknown(c.identifier, c.containerClass), c.wellKnown);
        auto name = list.wellknownContainerForId(c.identifier, c.containerClass);
        // Every well-known identifier names its own directory.
        EXPECT_EQ(name, c.wellKnown ? std::optional<std::string>(c.identifier) : std::nullopt);
    }
    EXPECT_TRUE(list.systemContainerIdIsWellknown(system));
    EXPECT_FALSE(list.systemGroupContainerIdIsWellknown(system));
    EXPECT_EQ(list.wellknownSystemGroupContainerForId(group), group);
    for (const auto& id : list.wellknownSystemGroupContainers()) {
        SCOPED_TRACE(id);
        // True only if the identifier begins with "systemgroup.".
        EXPECT_EQ(id.rfind("systemgroup.", 0), 0u);
    }
}

TEST_F(QRVWhitelistTest, InternalBuildsKnowOneMoreGroup) {
    EXPECT_EQ(QRVWhitelist::sharedWhitelist().wellknownSystemGroupContainers().size(), 8u);
    // The answer must be set before the list is made again, since the shared list already built
    // above has eight groups. The fixture clears both for the next test.
    platform::devinfo::setAnswerForTesting("InternalBuild", true);
    QRVWhitelist::resetSharedWhitelistForTesting();
    const QRVWhitelist& internal = QRVWhitelist::sharedWhitelist();
    EXPECT_EQ(internal.wellknownSystemGroupContainers().size(), 9u);
    EXPECT_EQ(internal.wellknownSystemContainers().size(), 2u);
}
