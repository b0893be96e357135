/*
 * Turns a result code into display text by trying, in order, success, the table of the library's
 * own codes, the POSIX range, and a hexadecimal fallback, so every value gets some text.
 */
#include "platform/jqv/JQVError.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

struct ErrorText {
    uint32_t code;
    const char* text;
};

// The size is fixed, so a new code needs both a row and a higher count. With too few rows, the
// spare ones would be filled with code 0 and a null text.
constexpr std::array<ErrorText, 21> kErrorTexts{{
    {kJQVErrorResultsUnusable, "The validation results are unusable"},
    {kJQVErrorNotSigned, "The executable carries no code signature"},
    {kJQVErrorSignatureMalformed, "The code signature is malformed"},
    {kJQVErrorExecutableMalformed, "The executable is not a valid XO file"},
    {kJQVErrorCodeModified, "The code was modified after it was signed"},
    {kJQVErrorResourcesModified, "The sealed resources were modified after signing"},
    {kJQVErrorSignatureInvalid, "The code signature does not verify"},
    {kJQVErrorSignerUntrusted, "The signer's certificate is not trusted"},
    {kJQVErrorAdHocNotAllowed, "The code is signed ad hoc and ad hoc signing is not allowed"},
    {kJQVErrorNotInTrustCache, "The code is not in the trust cache"},
    {kJQVErrorNoProfile, "No installed provisioning profile allows the signer"},
    {kJQVErrorProfileExpired, "The provisioning profile has expired"},
    {kJQVErrorProfileWrongDevice, "The provisioning profile does not include this device"},
    {kJQVErrorProfileMalformed, "The provisioning profile is malformed"},
    {kJQVErrorProfileUntrusted, "The provisioning profile's signer is not trusted"},
    {kJQVErrorProfileNotInstalled, "The provisioning profile is not installed"},
    {kJQVErrorEntitlementsNotAllowed,
     "The entitlements are not allowed by the provisioning profile"},
    {kJQVErrorBundleMalformed, "The bundle is malformed"},
    {kJQVErrorNoPlatformRoot, "The platform root certificate is missing"},
    {kJQVErrorSoftwareSignerRequired, "The code is not signed by the software-signing certificate"},
    {kJQVErrorInvalidArgument, "An argument is invalid"},
}};

} // namespace

std::string JQVCopyErrorStringForErrorCode(uint32_t code) {
    using namespace platform::jqv;
    // Zero is answered before the table is searched, so no row has to stand for success.
    if (code == 0)
        return "No error";
    for (const auto& row : kErrorTexts)
        if (row.code == code)
            return row.text;
    char buf[128];
    // The errno is in the low 14 bits: ENOENT (2) travels as 3 << 14 | 2 = 0xC002, and errorCode
    // gives 2 back.
    if (isPOSIXError(code)) {
        int errnum = int(errorCode(code));
        std::snprintf(buf, sizeof buf, "POSIX error %d (%s)", errnum, std::strerror(errnum));
        return buf;
    }
    // Padding to eight digits keeps the system and subsystem bits readable, as in 0xe8008063 for
    // the library's unlisted code 99.
    std::snprintf(buf, sizeof buf, "Unknown JQV error: 0x%08x", code);
    return buf;
}
