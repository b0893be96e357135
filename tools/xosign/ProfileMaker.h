#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "tools/xosign/TestCertificates.h"

namespace xosign {

struct ProfileFields {
    std::string uuid;
    std::string name = "Test Profile";
    platform::Date expirationDate;
    platform::Dictionary entitlements;
    std::vector<std::string> devices;
    std::vector<platform::Data> developerCertificates;
    bool allDevices = false;
    bool local = false;
};

platform::Dictionary profilePropertyList(const ProfileFields& fields);

// CMS SignedData (content included) around the XML property list, signed by signer.
platform::Result<platform::Data> makeProfile(const platform::Value& plist, const Identity& signer);
platform::Result<platform::Data> makeProfile(const ProfileFields& fields, const Identity& signer);

} // namespace xosign
