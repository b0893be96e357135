#pragma once

#include "shared/installutilities/BerthkitAdditions.h"

// The app install conduit's names for the same dictionary additions.
namespace shared {

inline std::optional<platform::Dictionary>
FRY_dictionaryWithContentsOfURL(const platform::fs::FileURL& url, int options,
                                platform::Error* error) {
    return ZE_dictionaryWithContentsOfURL(url, options, error);
}

inline bool FRY_writeToURL(const platform::Dictionary& dictionary, const platform::fs::FileURL& url,
                           platform::PropertyListFormat format, int options,
                           platform::Error* error) {
    return ZE_writeToURL(dictionary, url, format, options, error);
}

} // namespace shared
