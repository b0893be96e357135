// The commands no other process test sends, each from a caller holding one entitlement, with
// the reply keys each answers with.
#include "tests/containers/front/CratedProcessFixture.h"

#include <vector>

namespace cratedtest {
namespace {

using platform::Dictionary;
using platform::Value;

constexpr const char* kOtherId = "crated_client_otherid";           // otherIdLookup alone
constexpr const char* kContentWiper = "crated_client_contentwiper"; // deleteContainerContent
constexpr const char* kRelocator = "crated_client_relocator";       // relocatekit alone
constexpr const char* kPlainClient = "crated_client_plain";
constexpr const char* kAllowedClient = "crated_client_allowed";
constexpr const char* kRegistered = "com.velbin.test.registered";

class CratedCommandCoverageTest : public CratedProcessFixture {};

struct Row {
    const char* name;
    const char* client;
    Dictionary request;
    uint64_t code;
    std::vector<const char*> replyKeys;
};

const Dictionary kCodeSigningInfo{
    {"com.velbin.Hullkeeper.Entitlements",
     Dictionary{{"com.velbin.security.application-groups", platform::Array{Value("group.a")}}}}};

std::vector<Row> rows() {
    const Value user(uint64_t(1));
    return {
        {"0: another identifier with otherIdLookup", kOtherId,
         {{"Command", Value(uint64_t(0))}, {"ContainerClass", Value(uint64_t(2))},
          {"UserID", user}, {"Identifier", "com.velbin.test.installer"}},
         1, {"ReplyPath", "ReplyUUID"}},
        {"0: another identifier without it is not looked up", kPlainClient,
         {{"Command", Value(uint64_t(0))}, {"ContainerClass", Value(uint64_t(2))},
          {"UserID", user}, {"Identifier", "com.velbin.test.installer"}},
         55, {}},
        {"1: the class's containers", kAllowedClient,
         {{"Command", Value(uint64_t(1))}, {"ContainerClass", Value(uint64_t(2))},
          {"UserID", user}, {"Transient", false}},
         1, {"ReplyIdsArray", "ReplyUUIDsArray"}},
        // Without otherIdLookup only plug-in containers named in the wipe list may be wiped.
        {"12: deleteContainerContent alone, an app's own data", kContentWiper,
         {{"Command", Value(uint64_t(12))}, {"ContainerClass", Value(uint64_t(2))},
          {"UserID", user}, {"Identifier", "com.velbin.test.contentwiper"}},
         11, {}},
        {"12: deleteContainerContent alone, a plug-in not in the list", kContentWiper,
         {{"Command", Value(uint64_t(12))}, {"ContainerClass", Value(uint64_t(4))},
          {"UserID", user}, {"Identifier", "com.velbin.test.plugin"}},
         55, {}},
        {"13: group paths, open", kPlainClient,
         {{"Command", Value(uint64_t(13))}, {"UserID", user}},
         1, {"ReplyGroupContainerDict"}},
        {"14: group identifiers", kAllowedClient,
         {{"Command", Value(uint64_t(14))}, {"UserID", user}, {"Identifier", kRegistered}},
         1, {"ReplyGroupIdentifiersArray"}},
        {"15: system container path", kAllowedClient,
         {{"Command", Value(uint64_t(15))}, {"Identifier", "com.velbin.test.system"}},
         1, {"ReplyPath"}},
        {"15: open, but not for another identifier", kPlainClient,
         {{"Command", Value(uint64_t(15))}, {"Identifier", "com.velbin.test.system"}},
         55, {}},
        {"16: system group paths, open", kPlainClient,
         {{"Command", Value(uint64_t(16))}},
         1, {"ReplyGroupContainerDict"}},
        {"18: info that is no dictionary is refused", kAllowedClient,
         {{"Command", Value(uint64_t(18))}, {"Identifier", kRegistered},
          {"CodeSigningInfo", "not a dictionary"}},
         11, {}},
        {"19: the registered info", kAllowedClient,
         {{"Command", Value(uint64_t(19))}, {"Identifier", kRegistered}},
         1, {"ReplyInfoDictionary"}},
        {"20: invalidation", kAllowedClient,
         {{"Command", Value(uint64_t(20))}},
         1, {}},
        {"24: relocatekit alone", kRelocator, {{"Command", Value(uint64_t(24))}}, 1, {}},
        {"24: refused without it", kPlainClient,
         {{"Command", Value(uint64_t(24))}}, 55, {}},
        {"30: per-user relocatekit", kAllowedClient,
         {{"Command", Value(uint64_t(30))}},
         1, {}},
    };
}

TEST_F(CratedCommandCoverageTest, EachCommandAnswersItsCallerWithItsReplyKeys) {
    ASSERT_EQ(replyError(ask(kAllowed, {{"Command", Value(uint64_t(0))},
                                        {"ContainerClass", Value(uint64_t(2))},
                                        {"UserID", Value(uint64_t(1))},
                                        {"CreateIfNecessary", true}})),
              1u);
    ASSERT_EQ(replyError(ask(kContentWiper, {{"Command", Value(uint64_t(0))},
                                             {"ContainerClass", Value(uint64_t(2))},
                                             {"UserID", Value(uint64_t(1))},
                                             {"CreateIfNecessary", true}})),
              1u);
    auto registered = ask(kAllowed, {{"Command", Value(uint64_t(18))},
                                     {"Identifier", kRegistered},
                                     {"CodeSigningInfo", kCodeSigningInfo},
                                     {"OptionsDictionary",
                                      Dictionary{{"com.velbin.Hullkeeper.DataContainerClass",
                                                  Value(uint64_t(2))}}}});
    ASSERT_EQ(replyError(registered), 1u) << Value(registered).description();
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        auto reply = ask(row.client, row.request);
        EXPECT_EQ(reply.count("error"), 0u) << Value(reply).description();
        EXPECT_EQ(replyError(reply), row.code) << Value(reply).description();
        for (const char* key : row.replyKeys)
            EXPECT_EQ(reply.count(key), 1u) << key << " in " << Value(reply).description();
    }
    // The refused registration gave up neither the entry nor its groups.
    auto groups = ask(kAllowed, {{"Command", Value(uint64_t(14))},
                                 {"UserID", Value(uint64_t(1))},
                                 {"Identifier", kRegistered}});
    ASSERT_EQ(groups.count("ReplyGroupIdentifiersArray"), 1u) << Value(groups).description();
    EXPECT_EQ(groups.at("ReplyGroupIdentifiersArray"), Value(platform::Array{Value("group.a")}));
}

} // namespace
} // namespace cratedtest
