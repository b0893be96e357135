#pragma once

#include <optional>
#include <string>

namespace songvaultd {

// The lyrics a media file carries in its tags.
class SVDEmbeddedLyrics {
public:
    // None when the open file is no media file or has no lyrics.
    static std::optional<std::string> lyricsOfFile(int fd);
};

} // namespace songvaultd
