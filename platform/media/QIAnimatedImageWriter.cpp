/*
 * Turns the opening seconds of a movie's first video track into an animated GIF. writeTo sets up
 * decoder, filter graph and encoder in that order, since each is described by the one before. feed
 * decodes a packet and passes its frames to the graph, and drainFilter moves finished pictures on
 * to encode, which writes them. The palette is made from the whole clip, so pictures come out once
 * the graph's input is closed, in the last steps of writeTo. Two free functions wrap this for
 * descriptors and for paths.
 */
#include "platform/media/QIAnimatedImageWriter.h"

#include "platform/media/MVFormatInput.h"
#include "platform/media/MVFormatOutput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace platform::media {

namespace {

constexpr double kConversionTimeoutSeconds = 600;

Status check(int rc, const char* what) {
    if (rc < 0)
        return libavError(rc, what);
    return {};
}

// The filters that turn a picture as its track's quarter turn says.
std::string turnFilter(const MVAffineTransform& t) {
    // Rounding lets a matrix that is slightly off still count as a quarter turn. b=1, c=-1 sends
    // (x, y) to (-y, x), which is clockwise on screen. The comma at the end joins the filter to
    // the next one in the chain; no turn gives an empty string.
    if (std::lround(t.b) == 1 && std::lround(t.c) == -1)
        return "transpose=clock,";
    if (std::lround(t.b) == -1 && std::lround(t.c) == 1)
        return "transpose=cclock,";
    // A half turn is the same as mirroring both ways.
    if (std::lround(t.a) == -1 && std::lround(t.d) == -1)
        return "hflip,vflip,";
    return "";
}

} // namespace

// Owns all it holds except the two streams, which belong to the input and output contexts, and the
// source and sink, which go with the graph. Members not yet set are null, which libav's free
// functions accept, so a job can end at any step.
struct QIAnimatedImageWriter::Job {
    std::unique_ptr<MVFormatInput> input;
    std::unique_ptr<MVFormatOutput> output;
    AVStream* in = nullptr;
    AVStream* out = nullptr;
    AVCodecContext* decoder = nullptr;
    AVCodecContext* encoder = nullptr;
    AVFilterGraph* graph = nullptr;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVFrame* filtered = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    ~Job() {
        av_frame_free(&frame);
        av_frame_free(&filtered);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avcodec_free_context(&encoder);
        avfilter_graph_free(&graph);
    }

    Status openDecoder() {
        const AVCodec* codec = avcodec_find_decoder(in->codecpar->codec_id);
        if (!codec)
            return mediaError(kMVErrorDecodeFailed, "no decoder for the video track");
        decoder = avcodec_alloc_context3(codec);
        PLATFORM_TRY(check(avcodec_parameters_to_context(decoder, in->codecpar), "parameters"));
        decoder->pkt_timebase = in->time_base;
        return check(avcodec_open2(decoder, codec, nullptr), "opening the decoder");
    }

    Status buildGraph(const MVAssetTrack& track) {
        MVSize shown = track.displaySize();
        // The longer side decides, and the cap of 1.0 keeps small pictures from being enlarged.
        double scale =
            std::min(1.0, kQIAnimatedImageMaximumSide / std::max(shown.width, shown.height));
        // A quarter turn has a nonzero b. Shown as 1080x1920 with a scale of 0.25, the stored
        // picture is scaled to 480x270, and the transpose then makes it 270x480.
        bool swaps = std::lround(track.preferredTransform().b) != 0;
        // The scale comes before the turn, in the stored picture's sides.
        int w = std::max(2, int(std::lround((swaps ? shown.height : shown.width) * scale)));
        int h = std::max(2, int(std::lround((swaps ? shown.width : shown.height) * scale)));
        std::string args = "video_size=" + std::to_string(decoder->width) + "x" +
                           std::to_string(decoder->height) +
                           ":pix_fmt=" + std::to_string(decoder->pix_fmt) +
                           ":time_base=" + std::to_string(in->time_base.num) + "/" +
                           std::to_string(in->time_base.den) + ":pixel_aspect=1/1";
        // Dropping frames first saves scaling them. The pictures are then split: palettegen looks
        // at all of them and gives its one palette at the end of its input, and paletteuse needs
        // it before it can put out the first picture. The pictures wait in memory until then, so
        // the clip's length and size set the memory used.
        std::string chain = "fps=" + std::to_string(kQIAnimatedImageFramesPerSecond) +
                            ",scale=" + std::to_string(w) + ":" + std::to_string(h) +
                            ":flags=lanczos," + turnFilter(track.preferredTransform()) +
                            "split[a][b];[a]palettegen[p];[b][p]paletteuse";
        graph = avfilter_graph_alloc();
        PLATFORM_TRY(check(avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"),
                                                        "in", args.c_str(), nullptr, graph),
                           "the filter source"));
        PLATFORM_TRY(check(avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"),
                                                        "out", nullptr, nullptr, graph),
                           "the filter sink"));
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        int rc = avfilter_graph_parse_ptr(graph, chain.c_str(), &inputs, &outputs, nullptr);
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        PLATFORM_TRY(check(rc, "the filter chain"));
        return check(avfilter_graph_config(graph, nullptr), "configuring the filters");
    }

    // Needs the configured graph, as size and time base are read from its sink; after a quarter
    // turn the sides are not the decoder's. PAL8 is what paletteuse puts out.
    Status openEncoder() {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
        if (!codec)
            return mediaError(kMVErrorDecodeFailed, "no GIF encoder");
        encoder = avcodec_alloc_context3(codec);
        encoder->width = av_buffersink_get_w(sink);
        encoder->height = av_buffersink_get_h(sink);
        encoder->pix_fmt = AV_PIX_FMT_PAL8;
        encoder->time_base = av_buffersink_get_time_base(sink);
        PLATFORM_TRY(check(avcodec_open2(encoder, codec, nullptr), "opening the GIF encoder"));
        out = avformat_new_stream(output->format(), nullptr);
        if (!out)
            return mediaError(kMVErrorDecodeFailed, "out of memory");
        out->time_base = encoder->time_base;
        return check(avcodec_parameters_from_context(out->codecpar, encoder), "parameters");
    }

    // Writes the packets that are ready after one frame; a null frame drains the encoder. The
    // packet is freed on the one way out, so a failed write ends the loop and does not return from
    // it.
    Status encode(AVFrame* f) {
        int rc = avcodec_send_frame(encoder, f);
        if (rc < 0 && rc != AVERROR_EOF)
            return libavError(rc, "encoding a frame");
        AVPacket* p = av_packet_alloc();
        Status status;
        while (status.ok() && avcodec_receive_packet(encoder, p) == 0) {
            // The muxer may have changed the stream's time base in the header, so times are
            // converted here.
            av_packet_rescale_ts(p, encoder->time_base, out->time_base);
            p->stream_index = out->index;
            status = check(av_interleaved_write_frame(output->format(), p), "writing a frame");
        }
        av_packet_free(&p);
        return status;
    }

    Status drainFilter() {
        while (true) {
            int rc = av_buffersink_get_frame(sink, filtered);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return {};
            PLATFORM_TRY(check(rc, "filtering"));
            Status s = encode(filtered);
            av_frame_unref(filtered);
            PLATFORM_TRY(s);
        }
    }

    // A null packet drains the decoder, and invalid data in a packet does not end the conversion.
    // Frames at or past `end`, in seconds, are decoded but not passed on; one without a time
    // counts as inside.
    Status feed(const AVPacket* p, double end) {
        int rc = avcodec_send_packet(decoder, p);
        if (rc < 0 && rc != AVERROR_INVALIDDATA && rc != AVERROR_EOF)
            return libavError(rc, "decoding");
        while (avcodec_receive_frame(decoder, frame) == 0) {
            // The graph's source was given the track's time base, so the time goes in without
            // conversion.
            frame->pts = frame->best_effort_timestamp;
            bool inside = frame->pts == AV_NOPTS_VALUE || frame->pts * av_q2d(in->time_base) < end;
            Status s =
                inside ? check(av_buffersrc_add_frame(source, frame), "filtering") : Status{};
            // The graph takes over the reference of a frame it accepts, which leaves this call
            // nothing to do; it matters for frames that were skipped or refused.
            av_frame_unref(frame);
            PLATFORM_TRY(s);
        }
        return drainFilter();
    }
};

QIAnimatedImageWriter::QIAnimatedImageWriter(std::shared_ptr<MVAsset> asset,
                                             QIAnimatedImageProgress progress)
    : asset_(std::move(asset)), progress_(std::move(progress)) {}

// The decoder, graph and encoder must be ready before the header, because openEncoder adds the
// output's stream and the header fixes it.
Status QIAnimatedImageWriter::writeTo(int fd) {
    auto track = asset_ && asset_->duration().valid ? asset_->firstVideoTrack() : std::nullopt;
    if (!track)
        return mediaError(kMVErrorNoVideo, "no video to make an animated image of");
    Job job;
    auto input = MVFormatInput::open(asset_->descriptor());
    if (!input)
        return input.error();
    job.input = std::move(*input);
    job.input->setLimits(kConversionTimeoutSeconds, nullptr);
    if (track->trackID() >= int(job.input->format()->nb_streams))
        return mediaError(kMVErrorUnreadable, "the movie changed since it was opened");
    job.in = job.input->format()->streams[track->trackID()];
    auto output = MVFormatOutput::create(fd, "gif");
    if (!output)
        return output.error();
    job.output = std::move(*output);
    PLATFORM_TRY(job.openDecoder());
    PLATFORM_TRY(job.buildGraph(*track));
    PLATFORM_TRY(job.openEncoder());
    PLATFORM_TRY(job.output->writeHeader(nullptr));
    double end = std::min(asset_->duration().seconds(), kQIAnimatedImageMaximumSeconds);
    bool stop = false;
    while (av_read_frame(job.input->format(), job.packet) >= 0) {
        bool ours = job.packet->stream_index == job.in->index;
        // Read before the packet is released, since that also clears its time.
        double at =
            job.packet->pts == AV_NOPTS_VALUE ? 0 : job.packet->pts * av_q2d(job.in->time_base);
        Status s = ours ? job.feed(job.packet, end) : Status{};
        av_packet_unref(job.packet);
        PLATFORM_TRY(s);
        if (!ours)
            continue;
        // The callback gets `stop` by reference and may set it. `at` can lie before 0 or past the
        // end, so the fraction is clamped.
        if (progress_)
            progress_(std::clamp(at / end, 0.0, 1.0), stop);
        if (stop)
            return mediaError(kMVErrorCancelled, "the conversion was stopped");
        if (at >= end)
            break;
    }
    // Drained in the order of the data: the decoder's last frames first, then the null frame that
    // closes the graph and so lets the palette and the waiting pictures out, then the encoder.
    // Closing the graph earlier would lose the decoder's last frames.
    PLATFORM_TRY(job.feed(nullptr, end));
    PLATFORM_TRY(check(av_buffersrc_add_frame(job.source, nullptr), "filtering"));
    PLATFORM_TRY(job.drainFilter());
    PLATFORM_TRY(job.encode(nullptr));
    PLATFORM_TRY(job.output->writeTrailer());
    // Reported once the trailer is written; a stop set in this last call changes nothing.
    if (progress_)
        progress_(1, stop);
    return {};
}

// Works on the calling thread and calls `completion` before it returns, with false for any
// failure.
void QICreateGIFFromVideoDescriptor(int inputFd, int outputFd,
                                    const QIAnimatedImageProgress& progress,
                                    const QIAnimatedImageCompletion& completion) {
    QIAnimatedImageWriter writer(MVAsset::assetWithDescriptor(inputFd), progress);
    bool ok = writer.writeTo(outputFd).ok();
    if (completion)
        completion(ok);
}

void QICreateGIFFromVideoURL(const std::string& inputPath, const std::string& outputPath,
                             const QIAnimatedImageProgress& progress,
                             const QIAnimatedImageCompletion& completion) {
    auto asset = MVAsset::assetWithURL(inputPath);
    // The output is opened after the asset is there, so an input that gives none does not empty an
    // existing file. O_NOFOLLOW makes the open fail when the path's last part is a symbolic link.
    int fd = asset ? ::open(outputPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                            0644)
                   : -1;
    // Stays false when there is no asset or the output cannot be opened, and `completion` still
    // hears of it.
    bool ok = false;
    if (fd >= 0) {
        ok = QIAnimatedImageWriter(asset, progress).writeTo(fd).ok();
        ::close(fd);
    }
    if (completion)
        completion(ok);
}

} // namespace platform::media
