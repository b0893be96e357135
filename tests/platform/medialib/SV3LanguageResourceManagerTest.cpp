/*
 * Sets a German language preference under a temporary device root, fetches the language resources,
 * then sends them through their value coding and expects an equal object back, while malformed
 * values are refused.
 */
#include "platform/medialib/SV3LanguageResourceManager.h"

#include "platform/foundation/DevicePath.h"
#include "platform/prefs/Preferences.h"
#include "platform/tube/ValueCoding.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::medialib;

namespace {

TEST(SV3LanguageResourceManagerTest, ResourcesFollowTheLanguageAndCrossAsTheirOwnCoding) {
    testsupport::TempDir dir("medialib-language");
    setDeviceRoot(dir.path());
    prefs::setAppValue("VelbinLanguages", Value(Array{Value("de-DE")}), ".GlobalPreferences");
    prefs::appSynchronize(".GlobalPreferences");
    // The checks below read this right after the fetch call, so the completion has to run before
    // that call returns.
    SV3LanguageResources fetched;
    SV3LanguageResourceManager::sharedResourceManager().fetchLanguageResourcesWithCompletion(
        [&fetched](const SV3LanguageResources& r) { fetched = r; });
    EXPECT_EQ(fetched.language, "de-DE");
    EXPECT_EQ(fetched.systemPlaylistNames[1], "Gekauft");
    EXPECT_FALSE(fetched.icuVersion.empty());

    using Coding = tube::ValueCoding<SV3LanguageResources>;
    Value wire = Coding::encode(fetched);
    EXPECT_EQ(Coding::read(wire), fetched);

    struct Case {
        const char* name;
        Value value;
    };
    // Both dictionaries start as copies of the valid encoding and differ from it in one entry, so
    // a refusal can only come from that entry: the key "one" where a number is needed, or the
    // absent language.
    Dictionary badKind = wire.asDictionary();
    badKind["systemPlaylistNames"] = Value(Dictionary{{"one", Value("x")}});
    Dictionary missing = wire.asDictionary();
    missing.erase(missing.find("language"));
    const Case refused[] = {
        {"not a dictionary", Value("de")},
        {"a kind that is no number", Value(badKind)},
        {"no language", Value(missing)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Coding::read(c.value));
    }
}

} // namespace
