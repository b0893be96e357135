/*
 * Reads a movie file once through libavformat and keeps a plain snapshot of its duration, usable
 * tracks and tags. Both factories accept regular files alone, give the asset a descriptor of its
 * own, and call read() before handing it out. The parser's input lives just for the length of
 * read(), while the descriptor stays open until the asset is destroyed.
 */
#include "platform/media/MVAsset.h"

#include "platform/media/MVFormatInput.h"
#include "platform/media/MVMediaLimits.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::media {

namespace {

// Units per second in the durations made here.
constexpr int32_t kTimescale = 600;

// The display matrix is 16.16 fixed point for a, b, c, d, tx, ty; anything but nine words is
// broken side data and leaves the identity.
MVAffineTransform transformOf(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return {};
    int32_t m[9];
    // Copied out because the side data is raw bytes, with no promise of int32_t alignment.
    memcpy(m, data, sizeof m);
    auto fixed = [](int32_t v) { return double(v) / 65536.0; };
    // Words 2, 5 and 8, the matrix's third column, are skipped. A stored 65536 becomes 1.0 and
    // -65536 becomes -1.0.
    return {fixed(m[0]), fixed(m[1]), fixed(m[3]), fixed(m[4]), fixed(m[6]), fixed(m[7])};
}

std::optional<MVAssetTrack> trackOf(const AVStream* stream) {
    const AVCodecParameters* p = stream->codecpar;
    const char* codec = avcodec_get_name(p->codec_id);
    if (p->codec_type == AVMEDIA_TYPE_AUDIO)
        return MVAssetTrack(stream->index, MVMediaTypeAudio, codec, {}, {}, p->bit_rate);
    // An attached picture is cover art that libavformat presents as a video stream; counting it
    // would make a song look like a movie.
    if (p->codec_type != AVMEDIA_TYPE_VIDEO || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
        return std::nullopt;
    // Sizes come from the file, so zero, negative or oversized ones drop the track here before
    // anything relies on them.
    if (p->width <= 0 || p->height <= 0 || p->width > kMVMaximumDimension ||
        p->height > kMVMaximumDimension)
        return std::nullopt;
    return MVAssetTrack(stream->index, MVMediaTypeVideo, codec,
                        {double(p->width), double(p->height)}, transformOf(stream), p->bit_rate);
}

MVTime durationOf(const AVFormatContext* format) {
    int64_t d = format->duration;
    if (d == AV_NOPTS_VALUE || d <= 0 || double(d) / AV_TIME_BASE > kMVMaximumDurationSeconds)
        return MVTime::invalid();
    // From microseconds to 600ths: 2,500,000 becomes 1500, which is 2.5 seconds.
    return {av_rescale(d, kTimescale, AV_TIME_BASE), kTimescale, true};
}

} // namespace

std::shared_ptr<MVAsset> MVAsset::assetWithURL(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the fstat below
    // then rejects it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto asset = std::make_shared<MVAsset>(fd);
    asset->read();
    return asset;
}

std::shared_ptr<MVAsset> MVAsset::assetWithDescriptor(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    // The duplicate has its own lifetime but shares the file offset with the caller's descriptor,
    // so reads and seeks on one move the other.
    int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return nullptr;
    auto asset = std::make_shared<MVAsset>(own);
    asset->read();
    return asset;
}

// Takes ownership: the destructor closes this descriptor, so the caller must not.
MVAsset::MVAsset(int ownedFd) : fd_(ownedFd) {}

MVAsset::~MVAsset() {
    ::close(fd_);
}

void MVAsset::read() {
    auto input = MVFormatInput::open(fd_);
    if (!input)
        return;
    const AVFormatContext* format = (*input)->format();
    readable_ = true;
    duration_ = durationOf(format);
    // Skipped streams leave gaps, so a position in tracks_ is not a stream index: with subtitles
    // at 0 and video at 1, tracks_[0] is made with index 1.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (auto track = trackOf(format->streams[i]))
            tracks_.push_back(*track);
    const AVDictionaryEntry* tag = nullptr;
    // Passing the previous entry back resumes the search after it, until null ends the loop.
    while ((tag = av_dict_get(format->metadata, "", tag, AV_DICT_IGNORE_SUFFIX)))
        metadata_.push_back({tag->key, tag->value});
}

std::vector<MVAssetTrack> MVAsset::tracksWithMediaType(const std::string& mediaType) const {
    std::vector<MVAssetTrack> out;
    for (const auto& t : tracks_)
        if (t.mediaType() == mediaType)
            out.push_back(t);
    return out;
}

std::optional<MVAssetTrack> MVAsset::firstVideoTrack() const {
    auto video = tracksWithMediaType(MVMediaTypeVideo);
    if (video.empty())
        return std::nullopt;
    return video.front();
}

} // namespace platform::media
