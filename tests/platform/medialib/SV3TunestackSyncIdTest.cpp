/*
 * Checks that a tunestack picks one library's id out of an identifier that lists several. The
 * answer depends on the sync library id stored in the database: it is 0 while none is set, and
 * otherwise the id of the entry with that name.
 */
#include "platform/foundation/DevicePath.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/sync/QMPObjectIdentifier.h"
#include "tests/platform/medialib/MedialibTestSupport.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::medialib;

namespace {

class SV3TunestackSyncIdTest : public medialibtest::LibraryFolder {};

std::shared_ptr<QMPLibraryIdentifier> entry(const char* name, int64_t id) {
    auto e = std::make_shared<QMPLibraryIdentifier>();
    if (name)
        e->setLibraryName(std::string(name));
    e->setLibraryId(id);
    return e;
}

TEST_F(SV3TunestackSyncIdTest, TheSyncIdIsTheEntryOfTheSyncLibrary) {
    SV3Tunestack::disableAutomaticDatabaseValidation();
    setDeviceRoot(dir_.file("root"));
    auto library = SV3Tunestack::initWithPath(libraryPath());
    Error error;
    ASSERT_TRUE(library->coerceValidDatabaseWithError(&error)) << error.description();

    QMPObjectIdentifier identifier;
    // This entry never gets a name, so the lookup also has to pass over one without it.
    identifier.addLibraryIdentifiers(entry(nullptr, 5));
    identifier.addLibraryIdentifiers(entry("phone-library", 42));
    identifier.addLibraryIdentifiers(entry("other", 7));
    EXPECT_EQ(library->syncIdFromStarfoldId(identifier), 0) << "no sync library id yet";

    ASSERT_TRUE(library->setSyncLibraryID("phone-library"));
    EXPECT_EQ(library->syncIdFromStarfoldId(identifier), 42);
    // With no entries to search the answer is 0, even though the library now has a sync library
    // id.
    EXPECT_EQ(library->syncIdFromStarfoldId(QMPObjectIdentifier()), 0);
    identifier.addLibraryIdentifiers(entry("phone-library", 43));
    EXPECT_EQ(library->syncIdFromStarfoldId(identifier), 43) << "a later entry wins";
}

} // namespace
