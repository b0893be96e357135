#pragma once

#include "platform/foundation/Result.h"
#include "platform/media/MVAsset.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::media {

// Frames per second and the longest side of the animated images made of videos, and the part
// of a video they show at most.
inline constexpr int kQIAnimatedImageFramesPerSecond = 10;
inline constexpr int kQIAnimatedImageMaximumSide = 320;
inline constexpr double kQIAnimatedImageMaximumSeconds = 60;

// Called with the fraction done; setting the flag stops the conversion, which then fails.
using QIAnimatedImageProgress = std::function<void(double fraction, bool& stop)>;
using QIAnimatedImageCompletion = std::function<void(bool success)>;

// Makes an animated GIF of a video's first track, turned as it is shown, each frame
// palettised from one palette made for the whole (libavfilter's palettegen and paletteuse).
class QIAnimatedImageWriter {
public:
    QIAnimatedImageWriter(std::shared_ptr<MVAsset> asset, QIAnimatedImageProgress progress);

    // Into a descriptor the caller keeps open (read-write), from its start.
    Status writeTo(int fd);

private:
    struct Job;
    std::shared_ptr<MVAsset> asset_;
    QIAnimatedImageProgress progress_;
};

// Runs on the caller's thread; the completion is called once, at the end.
void QICreateGIFFromVideoURL(const std::string& inputPath, const std::string& outputPath,
                             const QIAnimatedImageProgress& progress,
                             const QIAnimatedImageCompletion& completion);
// The same over descriptors the caller opened.
void QICreateGIFFromVideoDescriptor(int inputFd, int outputFd,
                                    const QIAnimatedImageProgress& progress,
                                    const QIAnimatedImageCompletion& completion);

} // namespace platform::media
