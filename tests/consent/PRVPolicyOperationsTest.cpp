#include "tests/consent/PRVOperationFixture.h"

using namespace grantd;
using namespace prvtest;

namespace {

const platform::Uuid kA = *platform::Uuid::parse("9B2E6B9C-3C9B-4F55-8C36-1D2B7E0A4F11");
const platform::Uuid kB = *platform::Uuid::parse("1C6F2A3E-5D7B-4E8A-9F10-2B3C4D5E6F70");

class PRVPolicyOperationsTest : public PRVOperationFixture {
protected:
    void SetUp() override {
        PRVOperationFixture::SetUp();
        policyOverride = true;
    }
    Dictionary declare(const platform::Uuid& policy, const std::string& display) {
        return ask({{"function", "PRVAccessDeclarePolicy"}, {"policy", policy}, {"display", display}});
    }
    Dictionary select(const platform::Uuid& policy, const std::string& extension) {
        return ask({{"function", "PRVAccessSelectPolicyForExtensionWithIdentifier"},
                    {"policy", policy},
                    {"bundle_id", extension}});
    }
    Dictionary resetExcept(platform::Array exceptions) {
        return ask({{"function", "PRVAccessResetPoliciesExcept"}, {"exceptions", exceptions}});
    }
    // Both policies of com.a declared, A selected for its extension, with a decision under it.
    void declareBoth() {
        ASSERT_EQ(declare(kA, "Work"), (Dictionary{{"result", true}}));
        ASSERT_EQ(declare(kB, "Home"), (Dictionary{{"result", true}}));
        ASSERT_EQ(select(kA, "com.a.ext"), (Dictionary{{"result", true}}));
        exec("INSERT INTO access SELECT 'kPRVServiceCamera', 'com.a.ext:' || uuid, 2, 1, 1, NULL, "
             "id FROM policies WHERE uuid = '" + kA.string() + "'");
    }
};

TEST_F(PRVPolicyOperationsTest, PolicyOperationsNeedTheOverrideEntitlementAndTheirKeys) {
    const std::vector<Dictionary> refused = {
        {{"function", "PRVAccessDeclarePolicy"}, {"policy", kA.string()}, {"display", "Work"}},
        {{"function", "PRVAccessDeclarePolicy"}, {"policy", kA}},
        {{"function", "PRVAccessSelectPolicyForExtensionWithIdentifier"}, {"policy", kA}},
        {{"function", "PRVAccessResetPoliciesExcept"}, {"exceptions", kA}},
    };
    for (const auto& request : refused)
        EXPECT_TRUE(ask(request).empty());
    for (const Value& value : {Value(), Value("true"), Value(1)}) {
        policyOverride = value;
        EXPECT_TRUE(declare(kA, "Work").empty());
        EXPECT_TRUE(select(kA, "com.a.ext").empty());
        EXPECT_TRUE(resetExcept({}).empty());
    }
    EXPECT_EQ(count("SELECT count(*) FROM policies"), 0);
}

TEST_F(PRVPolicyOperationsTest, AnExtensionDeclaresForItsContainingApp) {
    declareBoth();
    EXPECT_EQ(count("SELECT count(*) FROM policies WHERE bundle_id = 'com.a' AND uuid = '" +
                    kA.string() + "' AND display = 'Work'"),
              1);
    EXPECT_EQ(count("SELECT count(*) FROM active_policy WHERE client = 'com.a.ext' AND "
                    "client_type = 0"),
              1);
    // A UUID this app never declared selects nothing.
    const platform::Uuid other = platform::Uuid::random();
    EXPECT_EQ(select(other, "com.a.other"), (Dictionary{{"result", false}}));
    EXPECT_EQ(count("SELECT count(*) FROM active_policy"), 1);
}

TEST_F(PRVPolicyOperationsTest, ReDeclaringUpdatesTheDisplayAndKeepsSelectionAndDecisions) {
    declareBoth();
    const int64_t id = count("SELECT id FROM policies WHERE uuid = '" + kA.string() + "'");
    EXPECT_EQ(declare(kA, "Office"), (Dictionary{{"result", true}}));
    EXPECT_EQ(count("SELECT id FROM policies WHERE display = 'Office'"), id);
    EXPECT_EQ(count("SELECT count(*) FROM active_policy WHERE policy_id = " + std::to_string(id)), 1);
    EXPECT_EQ(count("SELECT count(*) FROM access WHERE policy_id = " + std::to_string(id)), 1);
}

TEST_F(PRVPolicyOperationsTest, ResetExceptKeepsTheListedAndRefusesJunkWhole) {
    declareBoth();
    posts = 0;
    EXPECT_TRUE(resetExcept({Value(kA), Value(7), Value(kB)}).empty());
    EXPECT_EQ(count("SELECT count(*) FROM policies"), 2);
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(resetExcept({Value(kA), Value(kA.string())}).empty());
    EXPECT_EQ(count("SELECT count(*) FROM policies"), 2);

    // The database is still usable: no transaction was left open.
    EXPECT_EQ(resetExcept({Value(kA)}), (Dictionary{{"result", true}}));
    EXPECT_EQ(count("SELECT count(*) FROM policies WHERE uuid = '" + kB.string() + "'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM access"), 1);

    EXPECT_EQ(resetExcept({}), (Dictionary{{"result", true}}));
    EXPECT_EQ(count("SELECT count(*) FROM policies"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM active_policy"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM access"), 0);
    EXPECT_EQ(posts, 4);
}

TEST_F(PRVPolicyOperationsTest, OnlyTheCallersOwnPoliciesAreReset) {
    declareBoth();
    exec("INSERT INTO policies (bundle_id, uuid, display) VALUES ('com.other', '" + kB.string() +
         "', 'Theirs')");
    EXPECT_EQ(resetExcept({}), (Dictionary{{"result", true}}));
    EXPECT_EQ(count("SELECT count(*) FROM policies WHERE bundle_id = 'com.other'"), 1);
}

} // namespace
