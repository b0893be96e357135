/*
 * Decodes the first picture of an asset's first video track into packed RGB, scaled down and, when
 * asked, turned as the track says. copyImageAtTimeZero opens its own demuxer on the asset's
 * descriptor, a Decoder yields one frame, swscale shrinks it in its stored orientation, and the
 * pixels are turned last. The size limit holds for the picture as shown, so the turn must be known
 * before the scale.
 */
#include "platform/media/MVAssetImageGenerator.h"

#include "platform/media/MVFormatInput.h"
#include "platform/media/MVMediaLimits.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace platform::media {

namespace {

// Owns its libav objects and is passed by reference, since a copy would free them twice.
struct Decoder {
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~Decoder() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }
};

// A quarter turn or mirror with whole entries; anything else is left unapplied.
struct QuarterTurn {
    int a = 1, b = 0, c = 0, d = 1;
    bool swapsSides() const { return b != 0; }
};

// Entries are rounded, so 0.9999 counts as 1. A clockwise turn (0, 1, -1, 0) passes; at 45° each
// entry rounds to 1 or -1, the sums are 2 and the identity results. Comparing a with d rejects (1,
// 0, 1, 0), which would fold the picture onto one line.
QuarterTurn quarterTurnOf(const MVAffineTransform& t) {
    QuarterTurn q{int(std::lround(t.a)), int(std::lround(t.b)), int(std::lround(t.c)),
                  int(std::lround(t.d))};
    bool whole = std::abs(q.a) + std::abs(q.b) == 1 && std::abs(q.c) + std::abs(q.d) == 1 &&
                 std::abs(q.a) == std::abs(q.d);
    return whole ? q : QuarterTurn{};
}

Status openDecoder(Decoder& d, const AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return mediaError(kMVErrorDecodeFailed, "no decoder for the video track");
    d.codec = avcodec_alloc_context3(codec);
    int rc = avcodec_parameters_to_context(d.codec, stream->codecpar);
    if (rc < 0)
        return libavError(rc, "the decoder's parameters");
    // Frame threads would hold pictures back and so need more packets before the first comes out.
    d.codec->thread_count = 1;
    rc = avcodec_open2(d.codec, codec, nullptr);
    if (rc < 0)
        return libavError(rc, "opening the decoder");
    return {};
}

// Feeds the track's packets until a picture comes out, within the packet cap.
Status decodeFirstFrame(Decoder& d, AVFormatContext* format, int streamIndex) {
    for (int packets = 0; packets < kMVMaximumPacketsForFirstFrame; ++packets) {
        int rc = av_read_frame(format, d.packet);
        // A read failure counts as the end: the null packet then drains a picture the decoder
        // still holds.
        bool atEnd = rc < 0;
        if (!atEnd && d.packet->stream_index != streamIndex) {
            av_packet_unref(d.packet);
            continue;
        }
        rc = avcodec_send_packet(d.codec, atEnd ? nullptr : d.packet);
        av_packet_unref(d.packet);
        // A damaged packet isn't fatal, as a later one may still give a picture.
        if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA)
            return libavError(rc, "decoding the first picture");
        if (avcodec_receive_frame(d.codec, d.frame) == 0)
            return {};
        if (atEnd)
            break;
    }
    return mediaError(kMVErrorDecodeFailed, "the video track has no picture");
}

// A side of 2 at scale 0.01 rounds to 0, so 1 is the least.
int fitted(double side, double scale) {
    return std::max(1, int(std::lround(side * scale)));
}

MVImage turned(const std::vector<uint8_t>& rgb, int w, int h, QuarterTurn q) {
    int outW = q.swapsSides() ? h : w, outH = q.swapsSides() ? w : h;
    std::vector<uint8_t> out(rgb.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A negative entry would give negative positions, so the side's length less one is
            // added. With w = 4, h = 2 and a clockwise turn, tx = 1 - y and ty = x: pixel (0, 0)
            // lands at (1, 0), pixel (3, 1) at (0, 3).
            int tx = q.a * x + q.c * y + (q.a < 0 ? w - 1 : 0) + (q.c < 0 ? h - 1 : 0);
            int ty = q.b * x + q.d * y + (q.b < 0 ? w - 1 : 0) + (q.d < 0 ? h - 1 : 0);
            std::copy_n(&rgb[(size_t(y) * w + x) * 3], 3, &out[(size_t(ty) * outW + tx) * 3]);
        }
    return MVImage(outW, outH, std::move(out));
}

} // namespace

MVAssetImageGenerator::MVAssetImageGenerator(std::shared_ptr<MVAsset> asset)
    : asset_(std::move(asset)) {}

Result<MVImage> MVAssetImageGenerator::copyImageAtTimeZero() const {
    auto track = asset_ ? asset_->firstVideoTrack() : std::nullopt;
    if (!track)
        return mediaError(kMVErrorNoVideo, "the asset has no video track");
    auto input = MVFormatInput::open(asset_->descriptor());
    if (!input)
        return input.error();
    AVFormatContext* format = (*input)->format();
    // The track's index dates from the asset's opening, while these streams were read just now.
    if (track->trackID() >= int(format->nb_streams))
        return mediaError(kMVErrorUnreadable, "the movie changed since it was opened");
    Decoder d;
    PLATFORM_TRY(openDecoder(d, format->streams[track->trackID()]));
    PLATFORM_TRY(decodeFirstFrame(d, format, track->trackID()));
    const AVFrame* f = d.frame;
    if (f->width <= 0 || f->height <= 0 || f->width > kMVMaximumDimension ||
        f->height > kMVMaximumDimension)
        return mediaError(kMVErrorDecodeFailed, "the picture's size is out of bounds");

    QuarterTurn q = appliesTransform_ ? quarterTurnOf(track->preferredTransform()) : QuarterTurn{};
    double shownW = q.swapsSides() ? f->height : f->width;
    double shownH = q.swapsSides() ? f->width : f->height;
    // Starting at 1 keeps small pictures from being enlarged. A 1920x1080 frame with a quarter
    // turn shows as 1080x1920; a 640x640 limit gives a scale of 1/3, so w = 640 and h = 360, and
    // the turned result is 360x640.
    double scale = 1;
    if (maximumSize_.width > 0)
        scale = std::min(scale, maximumSize_.width / shownW);
    if (maximumSize_.height > 0)
        scale = std::min(scale, maximumSize_.height / shownH);
    int w = fitted(f->width, scale), h = fitted(f->height, scale);

    SwsContext* sws = sws_getContext(f->width, f->height, AVPixelFormat(f->format), w, h,
                                     AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws)
        return mediaError(kMVErrorDecodeFailed, "no conversion for the picture's format");
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    uint8_t* planes[1] = {rgb.data()};
    int strides[1] = {w * 3};
    sws_scale(sws, f->data, f->linesize, 0, f->height, planes, strides);
    sws_freeContext(sws);
    return turned(rgb, w, h, q);
}

} // namespace platform::media
