/*
 * Encodes a synthetic movie with FFmpeg. write checks its arguments, and open prepares the
 * encoder, the container and one frame that is reused for every picture. Each round paints that
 * frame, stamps it and sends it; a null frame then drains the encoder before the trailer is
 * written.
 */
#include "tools/skyshot/SkyshotClip.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace skyshot {

namespace {

constexpr int kFramesPerSecond = 25;

// What one write holds, released on every way out.
struct Writing {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVStream* stream = nullptr;
    // Handles may still be null when open stops early, which these free functions accept. The file
    // is closed first, because its pb is reached through the format context.
    ~Writing() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format && format->pb)
            avio_closep(&format->pb);
        avformat_free_context(format);
    }
};

bool open(Writing& w, const std::string& path, int width, int height) {
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264 || avformat_alloc_output_context2(&w.format, nullptr, "mov", path.c_str()) < 0)
        return false;
    w.codec = avcodec_alloc_context3(h264);
    w.codec->width = width;
    w.codec->height = height;
    w.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, so write can use the frame's index as its pts: frame 50 is shown at
    // 50/25 = 2 seconds.
    w.codec->time_base = {1, kFramesPerSecond};
    w.codec->framerate = {kFramesPerSecond, 1};
    w.codec->gop_size = kFramesPerSecond;
    // QuickTime files keep the H.264 parameter sets in the header, so the encoder must put them in
    // its extradata. The flag only works when set before avcodec_open2.
    w.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(w.codec->priv_data, "preset", "ultrafast", 0);
    if (avcodec_open2(w.codec, nullptr, nullptr) < 0 ||
        !(w.stream = avformat_new_stream(w.format, nullptr)))
        return false;
    w.stream->time_base = w.codec->time_base;
    w.frame = av_frame_alloc();
    w.frame->format = AV_PIX_FMT_YUV420P;
    w.frame->width = width;
    w.frame->height = height;
    return avcodec_parameters_from_context(w.stream->codecpar, w.codec) >= 0 &&
           av_frame_get_buffer(w.frame, 0) >= 0 &&
           avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
           avformat_write_header(w.format, nullptr) >= 0;
}

void paint(AVFrame* f, int64_t index) {
    for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x) {
            const bool corner = x < f->width / 4 && y < f->height / 4;
            // The gradient stays within 40 to 167, below the block's 235, and shifts by 4 a frame.
            // At x 200, y 100, index 10 the sum is 340, masked to 84, giving 124.
            f->data[0][y * f->linesize[0] + x] =
                corner ? 235 : uint8_t(40 + ((x + y + index * 4) & 0x7f));
        }
    for (int y = 0; y < f->height / 2; ++y)
        for (int x = 0; x < f->width / 2; ++x) {
            f->data[1][y * f->linesize[1] + x] = uint8_t(128 + ((y + index) & 0x1f));
            f->data[2][y * f->linesize[2] + x] = uint8_t(128 + ((x + index) & 0x1f));
        }
}

// Sends a frame (null: the end) and writes what the encoder gives back.
bool send(Writing& w, AVFrame* frame) {
    if (avcodec_send_frame(w.codec, frame) < 0)
        return false;
    while (avcodec_receive_packet(w.codec, w.packet) == 0) {
        // Writing the header may change the stream's time base, so timestamps are converted from
        // the encoder's ticks.
        av_packet_rescale_ts(w.packet, w.codec->time_base, w.stream->time_base);
        w.packet->stream_index = w.stream->index;
        if (av_interleaved_write_frame(w.format, w.packet) < 0)
            return false;
    }
    return true;
}

} // namespace

bool SkyshotClip::write(const std::string& hostPath, int width, int height, double seconds) {
    // The negated comparison also refuses NaN. Even sizes let the half-size chroma planes cover
    // the picture exactly.
    if (width < 16 || height < 16 || width % 2 || height % 2 || !(seconds > 0) || seconds > 600)
        return false;
    av_log_set_level(AV_LOG_ERROR);
    Writing w;
    if (!open(w, hostPath, width, height))
        return false;
    // Rounds down: 2.5 seconds give 62 frames.
    const int64_t frames = int64_t(seconds * kFramesPerSecond);
    for (int64_t i = 0; i < frames; ++i) {
        // The encoder may still hold the previous picture's buffer, which painting in place would
        // overwrite.
        if (av_frame_make_writable(w.frame) < 0)
            return false;
        paint(w.frame, i);
        w.frame->pts = i;
        if (!send(w, w.frame))
            return false;
    }
    return send(w, nullptr) && av_write_trailer(w.format) >= 0;
}

} // namespace skyshot
