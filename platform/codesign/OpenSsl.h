#pragma once

// Owning handles for the few libcrypto objects the key classes use (private to codesign).

#include <memory>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <string>

namespace platform::codesign::openssl {

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// The most recent libcrypto error as text (and the queue emptied), for error descriptions.
inline std::string lastError() {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return "unknown libcrypto error";
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
}

// A key file never asks for a passphrase: refuse instead of prompting on a terminal.
inline int noPassphrase(char*, int, int, void*) {
    return 0;
}

inline std::string bioContents(BIO* bio) {
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    return len > 0 ? std::string(data, size_t(len)) : std::string();
}

} // namespace platform::codesign::openssl
