#pragma once

#include <string>

namespace testsupport {

// Movie files made at run time with libavformat and the encoders for the media tests and
// benchmark; none is committed.
class MovieFixtures {
public:
    struct Movie {
        int width = 320;
        int height = 240;
        double seconds = 2;
        bool video = true;
        bool audio = true;
        int rotationDegrees = 0; // clockwise, written as the video track's display matrix
        bool faststart = false;
        std::string location; // ISO 6709, written as the movie's location item when set
    };

    // Writes every fixture into `directory`.
    explicit MovieFixtures(const std::string& directory);

    // 2 s, 320x240 H.264 + AAC, a 90° display matrix, a location item, the index at the end.
    const std::string& rotatedClip() const { return rotatedClip_; }
    const std::string& audioOnly() const { return audioOnly_; } // 2 s of AAC, no video track
    // The first half of the rotated clip: the index at the end is gone.
    const std::string& truncatedClip() const { return truncatedClip_; }

    // Throws std::runtime_error when an encoder or the muxer fails.
    static void writeMovie(const std::string& path, const Movie& movie);
    // The benchmark's: 1080p, H.264 + AAC.
    static void writeFullHDClip(const std::string& path, double seconds);

private:
    std::string rotatedClip_, audioOnly_, truncatedClip_;
};

} // namespace testsupport
