#pragma once

#include "platform/hop/HOPIdentity.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// The watch's link identity for the fuzz targets' hopd: made once per run under TMPDIR, as
// the link server needs one although it listens nowhere.
inline const platform::hop::HOPIdentity& fuzzWatchIdentity() {
    static const platform::hop::HOPIdentity identity = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "hop_identity.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        auto made = platform::hop::HOPIdentity::loadOrCreate(pattern + "/identity.pem", "watch");
        if (!made.ok())
            std::abort();
        return *made;
    }();
    return identity;
}
