#pragma once

#include "platform/fs/FileURL.h"

#include <optional>
#include <string>

// What code-signing checks read of an executable bundle: where it is, its identifier and its
// executable. The executable bundle of the installer provides it.
class ZECodeSigningBundle {
public:
    virtual ~ZECodeSigningBundle() = default;
    virtual platform::fs::FileURL bundleURL() const = 0;
    virtual std::optional<std::string> identifier() const = 0;
    virtual platform::fs::FileURL executableURL() const = 0;
};
