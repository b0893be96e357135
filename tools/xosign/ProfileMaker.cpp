#include "tools/xosign/ProfileMaker.h"

#include "platform/foundation/PropertyList.h"
#include "platform/jqv/JQVProfile.h"
#include "platform/jqv/OpenSslHandles.h"

namespace xosign {

using platform::Data;
using platform::Result;
namespace jqv = platform::jqv;

platform::Dictionary profilePropertyList(const ProfileFields& fields) {
    platform::Array devices(fields.devices.begin(), fields.devices.end());
    platform::Array certs(fields.developerCertificates.begin(), fields.developerCertificates.end());
    platform::Dictionary plist{{jqv::kProfileUUIDKey, fields.uuid},
                               {jqv::kProfileNameKey, fields.name},
                               {jqv::kProfileExpirationDateKey, fields.expirationDate},
                               {jqv::kProfileEntitlementsKey, fields.entitlements},
                               {jqv::kProfileProvisionedDevicesKey, std::move(devices)},
                               {jqv::kProfileDeveloperCertificatesKey, std::move(certs)}};
    if (fields.allDevices)
        plist[jqv::kProfileProvisionsAllDevicesKey] = true;
    if (fields.local)
        plist[jqv::kProfileLocalProvisionKey] = true;
    return plist;
}

Result<Data> makeProfile(const platform::Value& plist, const Identity& signer) {
    auto xml = platform::writeXmlPropertyList(plist);
    PLATFORM_TRY(xml);
    const Data& der = signer.chain.front();
    const unsigned char* p = der.data();
    jqv::openssl::X509Ptr cert(d2i_X509(nullptr, &p, long(der.size())));
    jqv::openssl::BioPtr in(BIO_new_mem_buf(xml->data(), int(xml->size())));
    if (!cert || !in)
        return platform::Error::withDescription("XosignErrorDomain", 3, "bad signer");
    jqv::openssl::CmsPtr cms(
        CMS_sign(cert.get(), signer.key.get(), nullptr, in.get(), CMS_BINARY | CMS_NOSMIMECAP));
    if (!cms)
        return platform::Error::withDescription("XosignErrorDomain", 3,
                                                "cannot sign the profile: " + jqv::openssl::lastError());
    unsigned char* out = nullptr;
    int len = i2d_CMS_ContentInfo(cms.get(), &out);
    if (len <= 0)
        return platform::Error::withDescription("XosignErrorDomain", 3, "cannot encode the profile");
    Data bytes(out, out + len);
    OPENSSL_free(out);
    return bytes;
}

Result<Data> makeProfile(const ProfileFields& fields, const Identity& signer) {
    return makeProfile(platform::Value(profilePropertyList(fields)), signer);
}

} // namespace xosign
