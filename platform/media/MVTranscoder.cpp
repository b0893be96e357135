/*
 * Exports a movie in one pass on the calling thread. run opens input and output, fixes the time
 * range, makes one lane per track and writes the header; pump then reads packets and hands them to
 * their lanes. A copied packet is retimed and written at once, while the others go through
 * decodePacket, filterFrame and encodeFrame, which writes the result. flush empties what those
 * three stages still hold before the trailer is written. The stages share the job's frames and
 * packet, so they run one inside the other and release what they used before the next read.
 */
#include "platform/media/MVTranscoder.h"

#include "platform/media/MVFormatInput.h"
#include "platform/media/MVFormatOutput.h"
#include "platform/media/MVMediaLimits.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace platform::media {

namespace {

// The resampling chain and the encoder's sample rate and time base share this one value; were they
// to differ, the sound would play at the wrong speed.
constexpr int kAudioSampleRate = 44100;
constexpr double kExportTimeoutSeconds = 3600;

// Owns the graph; `source` and `sink` are filters inside it and go with it, so they are not freed
// on their own.
struct Graph {
    AVFilterGraph* graph = nullptr;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    ~Graph() { avfilter_graph_free(&graph); }
};

// One input stream on its way to the output: copied, or decoded, filtered and encoded.
struct Lane {
    // Both streams belong to the input and output contexts and are borrowed here.
    AVStream* in = nullptr;
    AVStream* out = nullptr;
    bool copy = true;
    // Time of the first packet copied, which copyPacket subtracts from the packets; AV_NOPTS_VALUE
    // means that none has been taken yet.
    int64_t firstCopiedPts = AV_NOPTS_VALUE;
    AVCodecContext* decoder = nullptr;
    AVCodecContext* encoder = nullptr;
    Graph filter;
    // A copied lane has neither codec context; libav's free function accepts a null one.
    ~Lane() {
        avcodec_free_context(&decoder);
        avcodec_free_context(&encoder);
    }
};

Status check(int rc, const char* what) {
    if (rc < 0)
        return libavError(rc, what);
    return {};
}

// Rounds to the nearest even number but not below 2, since 4:2:0 pictures halve both sides for
// colour: 607.5 gives 303.75, then 304, then 608.
int even(double v) {
    return std::max(2, int(std::lround(v / 2)) * 2);
}

// 16.16 fixed point: 1.0 becomes 65536 and -1.0 becomes -65536. Clamping keeps a huge shift from
// wrapping round to the other sign.
int32_t fixed(double v) {
    return int32_t(std::clamp(std::llround(v * 65536), (long long)INT32_MIN, (long long)INT32_MAX));
}

// The output track's display matrix: the source's turn and the extra one, for the size the
// track is stored at.
void writeTurn(AVStream* out, const MVAssetTrack& track, const MVTranscodeSettings& settings) {
    // The shift is counted in stored pixels, so it has to follow the size really written: a
    // quarter turn of 960x540 needs a shift of 540, where the 1920x1080 source would need 1080.
    MVSize size = settings.passthrough ? track.naturalSize()
                                       : MVTranscoder::encodedSize(track, settings.maximumSize);
    MVAffineTransform t =
        MVTranscoder::turned(track.preferredTransform(), settings.rotationDegrees, size);
    // Without a matrix players show the picture as stored, which is just what the identity asks
    // for.
    if (t == MVAffineTransform{})
        return;
    auto* m = reinterpret_cast<int32_t*>(
        av_stream_new_side_data(out, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
    if (!m)
        return;
    // Row by row: a b 0, c d 0, tx ty 1. The last column is 2.30 fixed point, unlike the others,
    // so its 1.0 is 1 << 30.
    int32_t values[9] = {fixed(t.a), fixed(t.b),  0,           fixed(t.c), fixed(t.d),
                         0,          fixed(t.tx), fixed(t.ty), 1 << 30};
    memcpy(m, values, sizeof values);
}

} // namespace

// Everything one run needs, released on whichever path it ends. The settings, the flag and the
// callback are references and must outlive it. Members are destroyed in reverse order, so the
// lanes go before the contexts whose streams they point to.
struct MVTranscoder::Job {
    const MVTranscodeSettings& settings;
    const std::atomic<bool>& cancel;
    const Progress& progress;
    std::unique_ptr<MVFormatInput> input;
    std::unique_ptr<MVFormatOutput> output;
    std::vector<std::unique_ptr<Lane>> lanes; // by input stream index; null when dropped
    AVFrame* frame = av_frame_alloc();
    AVFrame* filtered = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // The range is in seconds of the movie; `reported` is the largest fraction passed on so far.
    double start = 0, end = 0, reported = 0;

    Job(const MVTranscodeSettings& s, const std::atomic<bool>& c, const Progress& p)
        : settings(s), cancel(c), progress(p) {}
    ~Job() {
        av_frame_free(&frame);
        av_frame_free(&filtered);
        av_packet_free(&packet);
    }

    Status addLanes(const MVAsset& asset);
    Status openVideoEncoder(Lane& lane, const MVAssetTrack& track);
    Status openAudioEncoder(Lane& lane);
    Status openDecoder(Lane& lane);
    Status pump();
    Status copyPacket(Lane& lane);
    Status decodePacket(Lane& lane, const AVPacket* p);
    Status filterFrame(Lane& lane, AVFrame* f);
    Status encodeFrame(Lane& lane, AVFrame* f);
    Status flush();
    void report(double seconds);
};

MVTranscoder::MVTranscoder(std::shared_ptr<MVAsset> asset, MVTranscodeSettings settings)
    : asset_(std::move(asset)), settings_(std::move(settings)) {}

MVTranscoder::~MVTranscoder() = default;

// The box limits the picture as shown, but the result is in the stored picture's sides. Stored
// 1920x1080 and shown as 1080x1920, in a 720x1280 box: both ratios are 2/3, so the result is
// 1280x720. A box side of 0 sets no limit, and the scale does not go above 1.
MVSize MVTranscoder::encodedSize(const MVAssetTrack& track, MVSize box) {
    MVSize shown = track.displaySize();
    double scale = 1;
    if (box.width > 0)
        scale = std::min(scale, box.width / shown.width);
    if (box.height > 0)
        scale = std::min(scale, box.height / shown.height);
    MVSize stored = track.naturalSize();
    return {double(even(stored.width * scale)), double(even(stored.height * scale))};
}

// Takes the linear part of `t` and works the shift out afresh. The identity turned by 90 with
// 1920x1080 gives a=0, b=1, c=-1, d=0; x then runs from -1080 to 0, so tx becomes 1080 and ty 0.
MVAffineTransform MVTranscoder::turned(const MVAffineTransform& t, int degrees, MVSize size) {
    double radians = degrees * M_PI / 180;
    // In floating point the cosine of 90 degrees is a tiny number and not 0; rounding makes
    // quarter turns exact. It also means that `degrees` has to be a multiple of 90.
    double cosine = std::round(std::cos(radians)), sine = std::round(std::sin(radians));
    // Clockwise on a screen whose y grows downwards: (x, y) -> (x cos - y sin, x sin + y cos).
    MVAffineTransform r{t.a * cosine - t.b * sine,
                        t.a * sine + t.b * cosine,
                        t.c * cosine - t.d * sine,
                        t.c * sine + t.d * cosine,
                        0,
                        0};
    // A linear map has its extremes at the corners, so four points show how far the picture
    // reaches left of or above the origin.
    double minX = 0, minY = 0;
    for (double x : {0.0, size.width})
        for (double y : {0.0, size.height}) {
            minX = std::min(minX, r.a * x + r.c * y);
            minY = std::min(minY, r.b * x + r.d * y);
        }
    r.tx = -minX + 0.0; // + 0.0: no negative zero
    r.ty = -minY + 0.0;
    return r;
}

// As many decoder threads as the machine has: a 1080p decode on one is slower than the
// encode. Under the thread sanitizer one, since libav is not built with it and hands frames
// between its threads in ways the sanitizer cannot see.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MV_DECODES_ON_ONE_THREAD 1
#endif
#endif
#ifdef MV_DECODES_ON_ONE_THREAD
static constexpr int kDecoderThreads = 1;
#else
// Zero leaves the number to libav, which goes by the processors it finds.
static constexpr int kDecoderThreads = 0;
#endif

// The context goes into the lane as soon as it exists, so after a failure further down the lane
// still frees it.
Status MVTranscoder::Job::openDecoder(Lane& lane) {
    const AVCodec* codec = avcodec_find_decoder(lane.in->codecpar->codec_id);
    if (!codec)
        return mediaError(kMVErrorDecodeFailed, "no decoder for a track");
    lane.decoder = avcodec_alloc_context3(codec);
    PLATFORM_TRY(check(avcodec_parameters_to_context(lane.decoder, lane.in->codecpar),
                       "the decoder's parameters"));
    // Tells the decoder the units of its packets' times; decodePacket reads the frames' times in
    // the same units.
    lane.decoder->pkt_timebase = lane.in->time_base;
    lane.decoder->thread_count = kDecoderThreads;
    return check(avcodec_open2(lane.decoder, codec, nullptr), "opening a decoder");
}

// Links source, `chain` and sink. `g` holds the graph from the start, so an early return leaves it
// to be freed there. The chain's two open ends carry no labels, and libav then takes them as "in"
// and "out".
static Status buildGraph(Graph& g, const char* source, const std::string& sourceArgs,
                         const char* sink, const std::string& chain) {
    g.graph = avfilter_graph_alloc();
    PLATFORM_TRY(check(avfilter_graph_create_filter(&g.source, avfilter_get_by_name(source), "in",
                                                    sourceArgs.c_str(), nullptr, g.graph),
                       "the filter source"));
    PLATFORM_TRY(check(avfilter_graph_create_filter(&g.sink, avfilter_get_by_name(sink), "out",
                                                    nullptr, nullptr, g.graph),
                       "the filter sink"));
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    // The lists are named from the side of the filters already made: `outputs` is the source's
    // open output, which feeds the chain, and `inputs` is the sink's open input.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = g.source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = g.sink;
    // The parser takes what it links off both lists and may leave the rest, so they are freed
    // before its result is looked at.
    int rc = avfilter_graph_parse_ptr(g.graph, chain.c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    PLATFORM_TRY(check(rc, "the filter chain"));
    return check(avfilter_graph_config(g.graph, nullptr), "configuring the filters");
}

// The order matters: the graph's source is described by the opened decoder's size and pixel
// format, and the encoder takes its time base from the configured sink. `output` must exist too,
// as its format decides about global headers.
Status MVTranscoder::Job::openVideoEncoder(Lane& lane, const MVAssetTrack& track) {
    PLATFORM_TRY(openDecoder(lane));
    MVSize size = encodedSize(track, settings.maximumSize);
    AVCodecContext* d = lane.decoder;
    std::string args = "video_size=" + std::to_string(d->width) + "x" + std::to_string(d->height) +
                       ":pix_fmt=" + std::to_string(d->pix_fmt) +
                       ":time_base=" + std::to_string(lane.in->time_base.num) + "/" +
                       std::to_string(lane.in->time_base.den) + ":pixel_aspect=1/1";
    // The picture is scaled but not turned; the turn travels in the display matrix that writeTurn
    // adds.
    std::string chain = "scale=" + std::to_string(int(size.width)) + ":" +
                        std::to_string(int(size.height)) + ":flags=bicubic,format=yuv420p";
    PLATFORM_TRY(buildGraph(lane.filter, "buffer", args, "buffersink", chain));
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return mediaError(kMVErrorDecodeFailed, "no H.264 encoder");
    AVCodecContext* e = lane.encoder = avcodec_alloc_context3(codec);
    e->width = int(size.width);
    e->height = int(size.height);
    e->pix_fmt = AV_PIX_FMT_YUV420P;
    e->time_base = av_buffersink_get_time_base(lane.filter.sink);
    AVRational rate = av_guess_frame_rate(input->format(), lane.in, nullptr);
    // When libav finds no rate it returns 0/1; 30 takes its place, and the key frame distance
    // below is counted from it.
    e->framerate = rate.num > 0 ? rate : AVRational{30, 1};
    e->bit_rate = settings.videoBitRate;
    // A constant rate keeps a short buffer: the filler then follows the rate within a
    // fraction of a second, so that even a short clip comes out at its size.
    e->rc_max_rate =
        settings.constantBitRate ? settings.videoBitRate : settings.videoBitRate * 3 / 2;
    // At 8,000,000 bits per second a constant rate gets a buffer of 2,000,000 bits, a quarter of a
    // second; otherwise it is 16,000,000, with peaks of up to 12,000,000 per second.
    e->rc_buffer_size =
        int(settings.constantBitRate ? settings.videoBitRate / 4 : settings.videoBitRate * 2);
    if (settings.constantBitRate) {
        e->rc_min_rate = settings.videoBitRate;
        av_opt_set(e->priv_data, "nal-hrd", "cbr", 0);
    }
    // Key frames come about two seconds apart at most: 30/1 gives 60 frames, while 30000/1001
    // divides down to 29 and gives 58. The outer max covers rates below one frame per second,
    // which divide down to 0.
    e->gop_size = 2 * std::max(1, e->framerate.num / std::max(1, e->framerate.den));
    av_opt_set(e->priv_data, "preset", "veryfast", 0);
    // Formats such as QuickTime keep the codec's headers once for the track and not in the stream.
    // The encoder has to know this before it is opened.
    if (output->format()->oformat->flags & AVFMT_GLOBALHEADER)
        e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return check(avcodec_open2(e, codec, nullptr), "opening the H.264 encoder");
}

// Decoder, graph and encoder are set up in the same order as for video. What the chain ends in,
// stereo planar float at 44100, must match what the encoder is told below.
Status MVTranscoder::Job::openAudioEncoder(Lane& lane) {
    PLATFORM_TRY(openDecoder(lane));
    AVCodecContext* d = lane.decoder;
    char layout[64] = "stereo";
    if (d->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_describe(&d->ch_layout, layout, sizeof layout);
    else
        av_channel_layout_default(&d->ch_layout, d->ch_layout.nb_channels);
    std::string args = "sample_rate=" + std::to_string(d->sample_rate) +
                       ":sample_fmt=" + av_get_sample_fmt_name(d->sample_fmt) +
                       ":channel_layout=" + layout +
                       ":time_base=" + std::to_string(lane.in->time_base.num) + "/" +
                       std::to_string(lane.in->time_base.den);
    std::string chain = "aresample=" + std::to_string(kAudioSampleRate) +
                        ",aformat=sample_fmts=fltp:channel_layouts=stereo";
    PLATFORM_TRY(buildGraph(lane.filter, "abuffer", args, "abuffersink", chain));
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return mediaError(kMVErrorDecodeFailed, "no AAC encoder");
    AVCodecContext* e = lane.encoder = avcodec_alloc_context3(codec);
    e->sample_fmt = AV_SAMPLE_FMT_FLTP;
    e->sample_rate = kAudioSampleRate;
    av_channel_layout_default(&e->ch_layout, 2);
    e->bit_rate = settings.audioBitRate;
    e->time_base = {1, kAudioSampleRate};
    if (output->format()->oformat->flags & AVFMT_GLOBALHEADER)
        e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    PLATFORM_TRY(check(avcodec_open2(e, codec, nullptr), "opening the AAC encoder"));
    // The AAC encoder wants frames of frame_size samples, save for a shorter last one, while
    // decoders may hand out other sizes. The sink regroups them. The size is known once the
    // encoder is open, hence the place of this call.
    av_buffersink_set_frame_size(lane.filter.sink, unsigned(e->frame_size));
    return {};
}

// Needs `input` and `output`, and comes before the header, which fixes the output's streams. A
// track's ID is its stream index; the slots of streams that are no track stay null, and pump drops
// their packets.
Status MVTranscoder::Job::addLanes(const MVAsset& asset) {
    AVFormatContext* in = input->format();
    lanes.resize(in->nb_streams);
    for (const auto& track : asset.tracks()) {
        if (track.trackID() >= int(in->nb_streams))
            return mediaError(kMVErrorUnreadable, "the movie changed since it was opened");
        auto lane = std::make_unique<Lane>();
        lane->in = in->streams[track.trackID()];
        lane->copy = settings.passthrough;
        lane->out = avformat_new_stream(output->format(), nullptr);
        if (!lane->out)
            return mediaError(kMVErrorDecodeFailed, "out of memory");
        bool video = track.mediaType() == MVMediaTypeVideo;
        if (lane->copy) {
            PLATFORM_TRY(check(avcodec_parameters_copy(lane->out->codecpar, lane->in->codecpar),
                               "copying a track's parameters"));
            // The tag is the source container's own mark for the codec, which the output format
            // may refuse; 0 lets the muxer choose.
            lane->out->codecpar->codec_tag = 0;
            lane->out->time_base = lane->in->time_base;
        } else {
            PLATFORM_TRY(video ? openVideoEncoder(*lane, track) : openAudioEncoder(*lane));
            PLATFORM_TRY(check(avcodec_parameters_from_context(lane->out->codecpar, lane->encoder),
                               "a track's parameters"));
            // This is a wish: the muxer may choose another time base when the header is written,
            // so packets are rescaled to the stream's value at the moment of writing.
            lane->out->time_base = lane->encoder->time_base;
        }
        if (video)
            writeTurn(lane->out, track, settings);
        lanes[size_t(track.trackID())] = std::move(lane);
    }
    return {};
}

// Tracks are interleaved, so `seconds` can step back; a fraction not above the last one is
// dropped. With a range from 10 to 20, 15 reports 0.5 and a later 14 reports nothing.
void MVTranscoder::Job::report(double seconds) {
    double span = end - start;
    double fraction = span > 0 ? std::clamp((seconds - start) / span, 0.0, 1.0) : 0;
    if (fraction <= reported)
        return;
    reported = fraction;
    if (progress)
        progress(fraction);
}

Status MVTranscoder::Job::copyPacket(Lane& lane) {
    AVPacket* p = packet;
    double at = p->pts == AV_NOPTS_VALUE ? start : p->pts * av_q2d(lane.in->time_base);
    // Skipped without ending the pass, since packets of another track, or later ones in decoding
    // order, may still lie before the end.
    if (at >= end)
        return {};
    if (lane.firstCopiedPts == AV_NOPTS_VALUE) {
        // A copy starts on a key frame, at or before the range's start.
        if (!(p->flags & AV_PKT_FLAG_KEY) && lane.in->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            return {};
        lane.firstCopiedPts = p->pts == AV_NOPTS_VALUE ? 0 : p->pts;
    }
    report(at);
    // With a first pts of 90000, a packet at 93000 goes out at 3000. Both times move by the same
    // amount, so the distance between decoding and showing is kept; a missing time stays missing.
    p->pts = p->pts == AV_NOPTS_VALUE ? p->pts : p->pts - lane.firstCopiedPts;
    p->dts = p->dts == AV_NOPTS_VALUE ? p->dts : p->dts - lane.firstCopiedPts;
    av_packet_rescale_ts(p, lane.in->time_base, lane.out->time_base);
    p->stream_index = lane.out->index;
    // The byte offset is the source file's and means nothing in the output.
    p->pos = -1;
    // Writing takes over the packet's data and leaves it blank, so the unref in pump does no harm
    // afterwards.
    return check(av_interleaved_write_frame(output->format(), p), "writing a packet");
}

// Hands over one frame and writes the packets that are ready, perhaps none or several, as an
// encoder may hold frames back. A null frame starts the drain that gives out the last ones.
Status MVTranscoder::Job::encodeFrame(Lane& lane, AVFrame* f) {
    int rc = avcodec_send_frame(lane.encoder, f);
    if (rc < 0 && rc != AVERROR_EOF)
        return libavError(rc, "encoding");
    // A packet of its own, because `packet` may still hold what pump read. Errors wait in `status`
    // so that it is freed on the one way out.
    AVPacket* p = av_packet_alloc();
    Status status;
    while (status.ok() && avcodec_receive_packet(lane.encoder, p) == 0) {
        av_packet_rescale_ts(p, lane.encoder->time_base, lane.out->time_base);
        p->stream_index = lane.out->index;
        status = check(av_interleaved_write_frame(output->format(), p), "writing a packet");
    }
    av_packet_free(&p);
    return status;
}

// One frame in can mean none or several out, so the sink is read until it wants more input or has
// ended. A null frame closes the graph's input. KEEP_REF leaves the caller its own reference,
// which decodePacket releases.
Status MVTranscoder::Job::filterFrame(Lane& lane, AVFrame* f) {
    PLATFORM_TRY(
        check(av_buffersrc_add_frame_flags(lane.filter.source, f, AV_BUFFERSRC_FLAG_KEEP_REF),
              "filtering"));
    while (true) {
        int rc = av_buffersink_get_frame(lane.filter.sink, filtered);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return {};
        PLATFORM_TRY(check(rc, "filtering"));
        AVRational sinkBase = av_buffersink_get_time_base(lane.filter.sink);
        // For video the encoder took its time base from the sink, so nothing changes here; sound
        // is brought to units of 1/44100.
        if (filtered->pts != AV_NOPTS_VALUE)
            filtered->pts = av_rescale_q(filtered->pts, sinkBase, lane.encoder->time_base);
        // The decoder leaves the source's picture type on the frame, and the encoder would take it
        // as an order for this frame's type.
        filtered->pict_type = AV_PICTURE_TYPE_NONE;
        Status s = encodeFrame(lane, filtered);
        // Released before the result is checked, so that the shared frame is empty on failure and
        // for the next round.
        av_frame_unref(filtered);
        PLATFORM_TRY(s);
    }
}

// A null packet drains the decoder. A damaged packet costs its own pictures or sound and not the
// whole export, so invalid data is let through here.
Status MVTranscoder::Job::decodePacket(Lane& lane, const AVPacket* p) {
    int rc = avcodec_send_packet(lane.decoder, p);
    if (rc < 0 && rc != AVERROR_INVALIDDATA && rc != AVERROR_EOF)
        return libavError(rc, "decoding");
    while (avcodec_receive_frame(lane.decoder, frame) == 0) {
        int64_t pts = frame->best_effort_timestamp;
        double at = pts == AV_NOPTS_VALUE ? start : pts * av_q2d(lane.in->time_base);
        // Reading starts at a key frame that may lie before the range. The frames in between must
        // be decoded, as later ones build on them, but they are not passed on.
        if (at < start || at >= end) {
            av_frame_unref(frame);
            continue;
        }
        report(at);
        // Moves the range's start to 0. With a start of 2 seconds and a time base of 1/512, a pts
        // of 1536 becomes 1536 - 1024 = 512, one second into the output.
        frame->pts = pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE
                                           : pts - int64_t(start / av_q2d(lane.in->time_base));
        Status s = filterFrame(lane, frame);
        av_frame_unref(frame);
        PLATFORM_TRY(s);
    }
    return {};
}

Status MVTranscoder::Job::pump() {
    AVFormatContext* in = input->format();
    while (true) {
        if (cancel.load())
            return mediaError(kMVErrorCancelled, "the export was cancelled");
        int rc = av_read_frame(in, packet);
        if (rc == AVERROR_EOF)
            return {};
        // Asked again before `rc` is judged, so that a cancel during a long read comes out as a
        // cancel and not as a read error.
        if (cancel.load())
            return mediaError(kMVErrorCancelled, "the export was cancelled");
        PLATFORM_TRY(check(rc, "reading the movie"));
        Lane* lane = size_t(packet->stream_index) < lanes.size()
                         ? lanes[size_t(packet->stream_index)].get()
                         : nullptr;
        Status s = !lane ? Status{} : lane->copy ? copyPacket(*lane) : decodePacket(*lane, packet);
        // The packet is reused by the next read, so its data goes first, whatever the lane
        // returned.
        av_packet_unref(packet);
        PLATFORM_TRY(s);
    }
}

// Each stage may hold frames back, so they are drained in the order of the data: what the decoder
// lets go must still pass the filters, and theirs the encoder, which takes nothing after its null
// frame. Copied lanes hold nothing back.
Status MVTranscoder::Job::flush() {
    for (auto& lane : lanes) {
        if (!lane || lane->copy)
            continue;
        PLATFORM_TRY(decodePacket(*lane, nullptr));
        PLATFORM_TRY(filterFrame(*lane, nullptr));
        PLATFORM_TRY(encodeFrame(*lane, nullptr));
    }
    return {};
}

Status MVTranscoder::run(int outputFd, const std::atomic<bool>& cancel, const Progress& progress) {
    if (!asset_ || !asset_->isReadable() || !asset_->duration().valid || asset_->tracks().empty())
        return mediaError(kMVErrorUnreadable, "the asset is no movie we read");
    Job job(settings_, cancel, progress);
    auto input = MVFormatInput::open(asset_->descriptor());
    if (!input)
        return input.error();
    job.input = std::move(*input);
    job.input->setLimits(kExportTimeoutSeconds, &cancel);
    auto output = MVFormatOutput::create(outputFd);
    if (!output)
        return output.error();
    job.output = std::move(*output);
    double total = asset_->duration().seconds();
    const auto& range = settings_.timeRange;
    // In a movie of 10 seconds, a start of 8 with a duration of 5 gives 8 to 10, and a duration of
    // 0 runs to the end. A start past the end is clamped to 10 and leaves an empty range, refused
    // below.
    job.start = range ? std::clamp(range->start, 0.0, total) : 0;
    job.end = range && range->duration > 0 ? std::min(total, job.start + range->duration) : total;
    if (job.end <= job.start)
        return mediaError(kMVErrorUnreadable, "the time range holds nothing of the movie");
    PLATFORM_TRY(job.addLanes(*asset_));
    // With stream -1 the time is in AV_TIME_BASE units, so 2.5 seconds is 2500000. BACKWARD asks
    // for a key frame at or before the start, which decoder and copy both need.
    if (job.start > 0)
        av_seek_frame(job.input->format(), -1, int64_t(job.start * AV_TIME_BASE),
                      AVSEEK_FLAG_BACKWARD);
    for (const auto& item : settings_.metadata)
        av_dict_set(&job.output->format()->metadata, item.key.c_str(), item.value.c_str(), 0);
    AVDictionary* options = nullptr;
    // use_metadata_tags lets the muxer write keys it has no field for; faststart moves the index
    // to the front of the file when the trailer is written.
    av_dict_set(&options, "movflags",
                settings_.faststart ? "+use_metadata_tags+faststart" : "+use_metadata_tags", 0);
    Status header = job.output->writeHeader(&options);
    av_dict_free(&options);
    PLATFORM_TRY(header);
    PLATFORM_TRY(job.pump());
    PLATFORM_TRY(job.flush());
    PLATFORM_TRY(job.output->writeTrailer());
    // Reported times lie before `end`, so the final 1 comes from here, once the file is complete.
    if (progress && job.reported < 1)
        progress(1);
    return {};
}

} // namespace platform::media
