#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace stillforge {

// A request's options as a client sent them. A key that is absent, or holds a value of
// another kind, reads as 0, NO or nothing.
class SkyshotRequestOptions {
public:
    // Option key and metadata type of the signature metadata, made once.
    using SignatureMapping = std::vector<std::pair<std::string, uint8_t>>;
    static const SignatureMapping& signatureOptionToTypeMapping();
    // YES when the options hold a value for a key of the signature mapping.
    static bool optionsRequireMetadataChanges(const platform::Dictionary& options);

    explicit SkyshotRequestOptions(platform::Dictionary options) : options_(std::move(options)) {}

    int64_t integer(const char* key) const;
    uint64_t unsignedInteger(const char* key) const;
    bool boolean(const char* key) const;
    // The string under the key, or "" for anything else.
    std::string string(const char* key) const;
    // The value under the key, null when absent or null.
    const platform::Value* valueAt(const std::string& key) const;
    bool requireMetadataChanges() const { return optionsRequireMetadataChanges(options_); }
    const platform::Dictionary& dictionary() const { return options_; }

    // Writes the signature values into image properties; an empty string clears its type.
    void applyCommonMetadataToImageProperties(platform::Dictionary& properties) const;

private:
    const platform::Value* numberAt(const char* key) const;

    platform::Dictionary options_;
};

} // namespace stillforge
