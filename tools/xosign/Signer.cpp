#include "tools/xosign/Signer.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Hex.h"
#include "platform/foundation/PropertyList.h"
#include "platform/jqv/OpenSslHandles.h"
#include "platform/jqv/ResourceSeal.h"
#include "platform/jqv/SignatureBlob.h"
#include "platform/jqv/TrustStore.h"
#include "platform/jqv/XOImage.h"
#include "tools/xosign/XOBuilder.h"

namespace xosign {

using platform::Data;
using platform::Error;
using platform::Result;
using platform::Status;
namespace jqv = platform::jqv;

namespace {

Error failure(const std::string& what) {
    return Error::withDescription("XosignErrorDomain", 2, what);
}

void set32(Data& d, uint64_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        d[at + i] = uint8_t(v >> (8 * i));
}

void setWord(Data& d, uint64_t at, uint64_t v, bool is64) {
    set32(d, at, uint32_t(v));
    if (is64)
        set32(d, at + 4, uint32_t(v >> 32));
}

uint64_t getWord(const Data& d, uint64_t at, bool is64) {
    uint64_t v = 0;
    for (int i = (is64 ? 7 : 3); i >= 0; --i)
        v = v << 8 | d[at + i];
    return v;
}

// The slice cut back to its code, with an empty signature at the end.
Result<Data> unsignedSlice(const Data& slice) {
    auto image = jqv::XOImage::parse(slice);
    if (!image || image->isFat())
        return failure("not an XO slice");
    const auto& s = image->slices().front();
    if (!s.codeSignatureCommand || !s.linkeditVmsizeField)
        return failure("slice has no code-signature command or __LINKEDIT");
    Data out(slice.begin(), slice.begin() + s.signatureOffset);
    set32(out, *s.codeSignatureCommand + 12, 0);
    return out;
}

Result<Data> signatureOverSlices(const std::vector<Data>& slices, const SignParams& params) {
    jqv::SignatureContent content{params.signingId, params.entitlements, {}, params.resourcesHash};
    for (const auto& slice : slices) {
        auto image = jqv::XOImage::parse(slice);
        PLATFORM_TRY(image);
        const auto& s = image->slices().front();
        auto hash = jqv::sliceCodeHash(slice, s);
        PLATFORM_TRY(hash);
        content.codeHashes.push_back({s.cpuType, s.cpuSubtype, *hash});
    }
    auto bytes = jqv::SignatureBlob::encodeContent(content);
    PLATFORM_TRY(bytes);
    if (!params.identity)
        return jqv::SignatureBlob::encode(*bytes, {}, {});
    jqv::openssl::MdCtxPtr ctx(EVP_MD_CTX_new());
    size_t len = 0;
    if (!ctx ||
        EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, params.identity->key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &len, bytes->data(), bytes->size()) != 1)
        return failure("cannot sign: " + jqv::openssl::lastError());
    Data signature(len);
    if (EVP_DigestSign(ctx.get(), signature.data(), &len, bytes->data(), bytes->size()) != 1)
        return failure("cannot sign: " + jqv::openssl::lastError());
    signature.resize(len);
    return jqv::SignatureBlob::encode(*bytes, params.identity->chain, signature);
}

Result<std::vector<Data>> unsignedSlices(const Data& file) {
    auto slices = splitSlices(file);
    if (slices.empty())
        return failure("not an XO file");
    std::vector<Data> out;
    for (const auto& slice : slices) {
        auto cut = unsignedSlice(slice);
        PLATFORM_TRY(cut);
        out.push_back(std::move(*cut));
    }
    return out;
}

void embed(Data& slice, const Data& blob) {
    auto image = jqv::XOImage::parse(slice);
    const auto& s = image->slices().front();
    uint32_t size = uint32_t((blob.size() + 15) / 16 * 16);
    Data padded = blob;
    padded.resize(size, 0);
    set32(slice, *s.codeSignatureCommand + 12, size);
    uint64_t fileoff = getWord(slice, s.linkeditCommand + (s.is64 ? 40 : 32), s.is64);
    uint64_t filesize = s.signatureOffset + size - fileoff;
    setWord(slice, *s.linkeditFilesizeField, filesize, s.is64);
    setWord(slice, *s.linkeditVmsizeField, (filesize + 0x3FFF) / 0x4000 * 0x4000, s.is64);
    slice.insert(slice.end(), padded.begin(), padded.end());
}

} // namespace

Result<Data> makeSignature(const Data& file, const SignParams& params) {
    auto slices = unsignedSlices(file);
    PLATFORM_TRY(slices);
    return signatureOverSlices(*slices, params);
}

Result<Data> signExecutable(const Data& file, const SignParams& params) {
    auto slices = unsignedSlices(file);
    PLATFORM_TRY(slices);
    auto blob = signatureOverSlices(*slices, params);
    PLATFORM_TRY(blob);
    for (auto& slice : *slices)
        embed(slice, *blob);
    bool fat = jqv::XOImage::parse(file)->isFat();
    return fat ? assembleFat(*slices) : slices->front();
}

Result<std::string> bundleExecutableName(const std::string& bundlePath) {
    auto info = platform::readPropertyListFile(bundlePath + "/Info.plist");
    PLATFORM_TRY(info);
    const platform::Value* name = info->find("BQBundleExecutable");
    if (!name || !name->isString())
        return failure("no BQBundleExecutable in " + bundlePath);
    return name->asString();
}

static Result<Data> readExecutable(const std::string& path) {
    auto bytes = platform::readFile(path, size_t(1) << 30);
    PLATFORM_TRY(bytes);
    return Data(bytes->begin(), bytes->end());
}

static Result<std::string> sealInto(const std::string& bundlePath, SignParams& params) {
    auto name = bundleExecutableName(bundlePath);
    PLATFORM_TRY(name);
    auto seal = jqv::sealResources(bundlePath, *name);
    PLATFORM_TRY(seal);
    params.resourcesHash = *seal;
    return bundlePath + "/" + *name;
}

Status signBundle(const std::string& bundlePath, SignParams params) {
    auto path = sealInto(bundlePath, params);
    PLATFORM_TRY(path);
    auto file = readExecutable(*path);
    PLATFORM_TRY(file);
    auto signedFile = signExecutable(*file, params);
    PLATFORM_TRY(signedFile);
    return platform::writeFileAtomically(
        *path, std::string_view(reinterpret_cast<const char*>(signedFile->data()), signedFile->size()),
        0755);
}

Result<Data> detachedSignature(const std::string& bundlePath, SignParams params) {
    auto path = sealInto(bundlePath, params);
    PLATFORM_TRY(path);
    auto file = readExecutable(*path);
    PLATFORM_TRY(file);
    return makeSignature(*file, params);
}

Result<std::string> trustCacheEntry(const Data& signedFile) {
    auto image = jqv::XOImage::parse(signedFile);
    PLATFORM_TRY(image);
    auto blob = jqv::SignatureBlob::decode(jqv::sliceSignatureData(signedFile, image->slices().front()));
    PLATFORM_TRY(blob);
    auto hash = blob->contentHash();
    PLATFORM_TRY(hash);
    return platform::hexString(*hash);
}

} // namespace xosign
