/*
 * Looks up the text with which a client explains its use of a service and, when there is none,
 * decides from the client's SDK version whether that is fatal. The purpose key is tried first, and
 * the executable is read only if it is missing. The return value says whether the check could be
 * made; the verdict itself is in the two output parameters.
 */
#include "consent/PRVUsageDescription.h"

#include "consent/Client.h"
#include "consent/PRVLog.h"
#include "consent/PRVSdkVersionReader.h"
#include "consent/PRVServiceTable.h"
#include "platform/codesign/ProcessStatus.h"

#include <cerrno>
#include <cstring>

namespace grantd {

namespace {

// A value that is present but not a string counts as missing.
std::optional<std::string> infoString(const BQBundleRef& bundle, std::string_view key) {
    const platform::Value* value = BQBundleGetValueForInfoDictionaryKey(bundle, std::string(key));
    if (!value || !value->isString())
        return std::nullopt;
    return value->asString();
}

std::string clientName(const Client& client) { return client.client().value_or(""); }

} // namespace

int client_sdk_version(const Client& client, uint32_t* version) {
    *version = 0;
    if (client.path().empty()) {
        PRVLog().error("rejecting client with unknown executable path");
        return 0;
    }
    // With no live pid the offset stays 0 and the header is read from the start of the file. For a
    // running client the kernel says where its slice begins.
    uint64_t offset = 0;
    if (client.pid() >= 1 &&
        platform::codesign::csops(client.pid(), platform::codesign::kCsOpsTextOffset, &offset,
                                  sizeof offset) != 0) {
        int error = errno;
        PRVLog().error("failed to get text offset for %{public}s: (#%d) %{public}s", client.path(),
                       error, std::strerror(error));
        return 0;
    }
    return read_sdk_version(client.path(), offset, client.pid(), version);
}

int usage_description_for_client(const PRVServiceAttributes& service, const Client& client,
                                 std::optional<std::string>* usage, bool* required) {
    usage->reset();
    *required = false;
    if (!client.bundle() || service.purposeKey.empty())
        return 1;
    auto url = BQBundleCopyBundleURL(client.bundle());
    // The keys are read from a bundle made anew from the URL, not from the client's own bundle
    // object.
    BQBundleRef fresh = _BQBundleCreateUnique(url);
    if (!fresh) {
        PRVLog().error("Failed to allocate _BQBundleCreateUnique()  client %{public}@", url.path());
        return 0;
    }
    const std::string key(service.purposeKey);
    // The assignment is meant: it stores the result and tests whether there is one.
    if ((*usage = infoString(fresh, key))) {
        PRVLog().debug("Usage key:%s, client[%d](%s), usage string: '%@'", key, client.pid(),
                       clientName(client), **usage);
        return 1;
    }
    uint32_t minimum = service.minimumSdkVersion.value_or(kPRVDefaultMinimumSdkVersion);
    PRVLog().info("No usage string found (key:%s) for client[%d] in bundle:%s", key, client.pid(),
                  url.path());
    uint32_t sdk = 0;
    if (client_sdk_version(client, &sdk) == 0)
        return 0;
    PRVLog().debug("Usage key:%s service sdk version: 0x%x;  client[%d](%s) sdk version: 0x%x", key,
                   minimum, client.pid(), clientName(client), sdk);
    *required = sdk >= minimum;
    // From the row's minimum on, the secondary key is not consulted.
    if (*required)
        return 1;
    if (service.secondaryPurposeKey.empty())
        return 1;
    const std::string secondary(service.secondaryPurposeKey);
    *usage = infoString(fresh, secondary);
    // The shift test holds from 0xA0000 on: 0xA0000 gives 5, 0x9FFFF gives 4. For
    // kPRVServicePhotosAdd, SDK 0xA0300 is below the row's 0xB0000, yet it still needs one of the
    // two keys.
    if (!*usage)
        *required = (sdk >> 17) > 4;
    PRVLog().debug("Secondary Usage key:%s service sdk version: 0x%x;  client[%d](%s) sdk version: "
                   "0x%x: usage string: '%@'",
                   secondary, kPRVDefaultMinimumSdkVersion, client.pid(), clientName(client), sdk,
                   usage->value_or(""));
    return 1;
}

} // namespace grantd
