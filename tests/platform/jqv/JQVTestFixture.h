#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "tests/support/TempDir.h"
#include "tools/xosign/ProfileMaker.h"
#include "tools/xosign/Signer.h"
#include "tools/xosign/TestCertificates.h"
#include "tools/xosign/XOBuilder.h"

namespace jqvtest {

struct BundleContents {
    std::vector<xosign::SliceLayout> slices{xosign::SliceLayout{}};
    std::map<std::string, std::string> resources{{"Base.lproj/Main.strings", "main"},
                                                 {"icon.png", "not really a png"}};
};

// A fresh device root with the build's test platform root installed, and the test
// identities at hand.
class JQVTest : public ::testing::Test {
public:
    void SetUp() override;
    // Starts over with an empty device root (for tables of cases).
    void freshRoot();

    // A bundle under the root's /Applications, signed with params (ad hoc without identity).
    std::string makeBundle(const std::string& name, const xosign::SignParams& params,
                           const BundleContents& contents = {});
    xosign::SignParams params(const std::string& id, const std::optional<xosign::Identity>& who,
                              platform::Dictionary entitlements = {}) const;
    // A profile for the developer identity on this device, signed by the software identity.
    xosign::ProfileFields profileFields() const;
    platform::Data profileBytes(const xosign::ProfileFields& fields) const;
    void installProfile(const xosign::ProfileFields& fields);
    void writeTrustCache(const std::vector<std::string>& executables);

    uint32_t validate(const std::string& path, const platform::Dictionary& options = {});

    std::string deviceId() const;
    static std::string certificatesDir();

    std::unique_ptr<testsupport::TempDir> dir_;
    std::string root_;
    xosign::Identity software_;
    xosign::Identity developer_;
    std::optional<platform::Dictionary> info_;
};

void writeText(const std::string& path, const std::string& text);

} // namespace jqvtest
