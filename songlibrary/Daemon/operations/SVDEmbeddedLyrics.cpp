/*
 * Reads the lyrics from a media file's tags with TagLib, working on a duplicate so that the
 * caller's descriptor stays open.
 */
#include "songlibrary/Daemon/operations/SVDEmbeddedLyrics.h"

#include <taglib/fileref.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <unistd.h>

namespace songvaultd {

std::optional<std::string> SVDEmbeddedLyrics::lyricsOfFile(int fd) {
    // The stream closes what it is given.
    const int own = fd >= 0 ? ::dup(fd) : -1;
    // A duplicate shares its position with the original, so this rewinds the caller's descriptor
    // too.
    if (own < 0 || ::lseek(own, 0, SEEK_SET) != 0) {
        if (own >= 0)
            ::close(own);
        return std::nullopt;
    }
    TagLib::FileStream stream(own, true);
    if (!stream.isOpen()) {
        ::close(own); // never taken over
        return std::nullopt;
    }
    // false skips the audio properties, since only tags are read. stream is declared first and so
    // outlives file.
    TagLib::FileRef file(&stream, false);
    if (file.isNull())
        return std::nullopt;
    const auto properties = file.file()->properties();
    const auto lyrics = properties.find("LYRICS");
    if (lyrics == properties.end() || lyrics->second.isEmpty())
        return std::nullopt;
    const std::string text = lyrics->second.toString("\n").to8Bit(true);
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

} // namespace songvaultd
