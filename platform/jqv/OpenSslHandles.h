/*
 * Ties each libcrypto object to a unique_ptr whose deleter calls the matching free function, and
 * turns the library's error queue into text.
 */
#pragma once

// Owning handles for the libcrypto objects the policy library uses.

#include <memory>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <string>

namespace platform::jqv::openssl {

// The free function is a template argument, so the deleter has no state and the handle needs no
// stored function pointer.
template <class T, void (*F)(T*)> struct Free {
    void operator()(T* p) const { F(p); }
};
using X509Ptr = std::unique_ptr<X509, Free<X509, X509_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Free<X509_STORE, X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Free<X509_STORE_CTX, X509_STORE_CTX_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Free<EVP_PKEY, EVP_PKEY_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Free<EVP_MD_CTX, EVP_MD_CTX_free>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Free<CMS_ContentInfo, CMS_ContentInfo_free>>;

// BIO_free returns an int and so does not fit the void signature that Free expects.
struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// Releases the certificates along with the stack, so it must not hold a stack whose certificates
// are borrowed.
struct X509StackFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
using X509StackPtr = std::unique_ptr<STACK_OF(X509), X509StackFree>;

// The most recent libcrypto error as text, with the queue emptied.
inline std::string lastError() {
    // This takes the earliest queued error; clearing drops the rest, so they cannot surface in a
    // later failure's text.
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return "unknown libcrypto error";
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
}

} // namespace platform::jqv::openssl
