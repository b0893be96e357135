/*
 * Encodes synthetic video and audio with libavcodec and muxes them into a MOV file. Streams are
 * set up first, then the header is written, then the two encoders advance in turn by timestamp
 * until both are flushed, and the trailer closes the movie. Each encoder carries its own clock,
 * which decides both whose turn it is and when it has reached the requested length. Failures
 * throw, and the destructors of the two owning structs release what was opened so far.
 */
#include "tests/support/MovieFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

namespace {

constexpr int kFramesPerSecond = 25;
constexpr int kSampleRate = 44100;

// Libav calls report errors as negative numbers; zero and positive results pass.
void check(int rc, const char* what) {
    if (rc < 0)
        throw std::runtime_error(std::string("movie fixture: ") + what + " failed");
}

struct Output {
    AVFormatContext* format = nullptr;
    // Runs after a failure at any stage, so the context may be null or its file not yet opened.
    // The file has to be closed before the context that points to it is freed.
    ~Output() {
        if (format && !(format->oformat->flags & AVFMT_NOFILE))
            avio_closep(&format->pb);
        avformat_free_context(format);
    }
};

// Owns the codec context and the frame; the stream belongs to the format context. nextPts counts
// in the codec's time base: frames for video, samples for audio.
struct Encoder {
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    int64_t nextPts = 0;
    bool finished = false;
    ~Encoder() {
        av_frame_free(&frame);
        avcodec_free_context(&codec);
    }
    // Video frame 50 at 1/25 and audio sample 88200 at 1/44100 both give 2.0 seconds, which makes
    // the two clocks comparable.
    double nextSeconds() const { return double(nextPts) * av_q2d(codec->time_base); }
};

void openEncoder(Encoder& e, AVFormatContext* format) {
    // This flag must be set before the encoder opens: it puts the codec headers into the
    // extradata, which the muxer wants in the file header rather than in the packets.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(e.codec, nullptr, nullptr), "opening an encoder");
    e.stream = avformat_new_stream(format, nullptr);
    if (!e.stream)
        throw std::runtime_error("movie fixture: no stream");
    e.stream->time_base = e.codec->time_base;
    // Copied after opening, because the extradata exists only from then on.
    check(avcodec_parameters_from_context(e.stream->codecpar, e.codec), "stream parameters");
    e.frame = av_frame_alloc();
}

// A clockwise quarter turn as a camera writes it: a, b, c, d and the shift that brings the
// picture back on screen, 16.16 fixed point (w 2.30).
void writeTurn(int32_t* m, const MovieFixtures::Movie& movie) {
    // The four factors are whole numbers here and are shifted to fixed point below; the flags tell
    // which axis needs moving back into view.
    struct Turn {
        int degrees, a, b, c, d;
        bool shiftX, shiftY;
    };
    static constexpr Turn kTurns[] = {
        {90, 0, 1, -1, 0, true, false},
        {180, -1, 0, 0, -1, true, true},
        {270, 0, -1, 1, 0, false, true},
    };
    for (const auto& t : kTurns) {
        if (t.degrees != movie.rotationDegrees)
            continue;
        // A nonzero b marks a quarter turn, where the sides swap. For 320x240 turned by 90 the
        // shown width is 240, so the x shift is 240 and the stored top-left corner lands at the
        // top right.
        int shownW = t.b != 0 ? movie.height : movie.width;
        int shownH = t.b != 0 ? movie.width : movie.height;
        int32_t values[9] = {t.a << 16,
                             t.b << 16,
                             0,
                             t.c << 16,
                             t.d << 16,
                             0,
                             t.shiftX ? shownW << 16 : 0,
                             t.shiftY ? shownH << 16 : 0,
                             1 << 30};
        memcpy(m, values, sizeof values);
        return;
    }
    // Reached for any angle but 90, 180 or 270; addVideo leaves out the matrix for 0.
    throw std::runtime_error("movie fixture: no such turn");
}

void addVideo(Encoder& e, AVFormatContext* format, const MovieFixtures::Movie& movie) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        throw std::runtime_error("movie fixture: no H.264 encoder");
    e.codec = avcodec_alloc_context3(codec);
    e.codec->width = movie.width;
    e.codec->height = movie.height;
    e.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    e.codec->time_base = {1, kFramesPerSecond};
    e.codec->framerate = {kFramesPerSecond, 1};
    e.codec->gop_size = kFramesPerSecond;
    // Four bits per pixel each second: 320x240 gives 307200 bit/s. The cast comes first so that
    // large sizes are multiplied in 64 bits.
    e.codec->bit_rate = int64_t(movie.width) * movie.height * 4;
    // The preset is an option of the x264 wrapper itself, hence priv_data, and takes effect only
    // if set before opening.
    av_opt_set(e.codec->priv_data, "preset", "ultrafast", 0);
    openEncoder(e, format);
    // The matrix goes into the track header, so it has to be attached before the header is
    // written.
    if (movie.rotationDegrees != 0) {
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(e.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        writeTurn(matrix, movie);
    }
    e.frame->format = AV_PIX_FMT_YUV420P;
    e.frame->width = movie.width;
    e.frame->height = movie.height;
    check(av_frame_get_buffer(e.frame, 0), "a video frame");
}

void addAudio(Encoder& e, AVFormatContext* format) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        throw std::runtime_error("movie fixture: no AAC encoder");
    e.codec = avcodec_alloc_context3(codec);
    e.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    e.codec->sample_rate = kSampleRate;
    av_channel_layout_default(&e.codec->ch_layout, 2);
    e.codec->bit_rate = 96000;
    e.codec->time_base = {1, kSampleRate};
    openEncoder(e, format);
    e.frame->format = AV_SAMPLE_FMT_FLTP;
    e.frame->sample_rate = kSampleRate;
    // The encoder decides its frame size while opening, so the buffer cannot be sized earlier.
    e.frame->nb_samples = e.codec->frame_size;
    av_channel_layout_copy(&e.frame->ch_layout, &e.codec->ch_layout);
    check(av_frame_get_buffer(e.frame, 0), "an audio frame");
}

// A bright block in the top-left corner over a moving texture: where the corner ends up
// shows how a reader turned the picture.
void paintVideo(AVFrame* f, int64_t index) {
    // The encoder may still hold a reference to the buffer of the previous frame; this gives the
    // frame a new one in that case.
    check(av_frame_make_writable(f), "a writable frame");
    // Noise keeps an encoder busy, as a camera's picture does, so that rates are met.
    uint32_t noise = uint32_t(index) * 2654435761u + 1;
    for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x) {
            // The top four bits add 0 to 15 to a texture of 40 to 103, so the background stays at
            // or below 118, far from the corner's 235.
            noise = noise * 1664525u + 1013904223u;
            bool corner = x < f->width / 4 && y < f->height / 4;
            f->data[0][y * f->linesize[0] + x] =
                corner ? 235 : uint8_t(40 + ((x * 3 + y * 2 + index * 4) & 0x3f) + (noise >> 28));
        }
    // In 4:2:0 both chroma planes have half the width and half the height.
    for (int y = 0; y < f->height / 2; ++y)
        for (int x = 0; x < f->width / 2; ++x) {
            f->data[1][y * f->linesize[1] + x] = 128;
            f->data[2][y * f->linesize[2] + x] = uint8_t(128 + ((x + index) & 0x1f));
        }
}

void paintAudio(AVFrame* f, int64_t firstSample) {
    check(av_frame_make_writable(f), "a writable frame");
    for (int ch = 0; ch < f->ch_layout.nb_channels; ++ch) {
        auto* samples = reinterpret_cast<float*>(f->data[ch]);
        // The phase follows the absolute sample number, so the tone runs on without a jump between
        // frames.
        for (int i = 0; i < f->nb_samples; ++i)
            samples[i] = 0.3f * std::sin(2 * M_PI * 440 * double(firstSample + i) / kSampleRate);
    }
}

// Sends one frame and writes whatever packets are ready, which may be none, as encoders hold
// frames back. A null frame flushes the rest, after which the encoder takes no more input.
void drain(Encoder& e, AVFormatContext* format, AVFrame* frame) {
    check(avcodec_send_frame(e.codec, frame), "encoding");
    AVPacket* packet = av_packet_alloc();
    while (avcodec_receive_packet(e.codec, packet) == 0) {
        // The muxer may choose another time base for the stream when it writes the header, so
        // timestamps are converted.
        av_packet_rescale_ts(packet, e.codec->time_base, e.stream->time_base);
        packet->stream_index = e.stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, ready for the next
        // round.
        check(av_interleaved_write_frame(format, packet), "writing a packet");
    }
    av_packet_free(&packet);
}

void step(Encoder& e, AVFormatContext* format, double seconds, bool isVideo) {
    // The length is checked before a frame is made, so audio rounds up: 2 s are 88200 samples, or
    // 87 frames when a frame holds 1024.
    if (e.nextSeconds() >= seconds) {
        drain(e, format, nullptr);
        e.finished = true;
        return;
    }
    if (isVideo)
        paintVideo(e.frame, e.nextPts);
    else
        paintAudio(e.frame, e.nextPts);
    e.frame->pts = e.nextPts;
    e.nextPts += isVideo ? 1 : e.frame->nb_samples;
    drain(e, format, e.frame);
}

} // namespace

void MovieFixtures::writeMovie(const std::string& path, const Movie& movie) {
    av_log_set_level(AV_LOG_ERROR); // the encoders' statistics are no test output
    Output out;
    check(avformat_alloc_output_context2(&out.format, nullptr, "mov", path.c_str()), "a muxer");
    Encoder video, audio;
    if (movie.video)
        addVideo(video, out.format, movie);
    if (movie.audio)
        addAudio(audio, out.format);
    // Metadata has to be in place before the header call, like the streams.
    if (!movie.location.empty())
        av_dict_set(&out.format->metadata, "location", movie.location.c_str(), 0);
    check(avio_open(&out.format->pb, path.c_str(), AVIO_FLAG_WRITE), "opening the file");
    AVDictionary* options = nullptr;
    if (movie.faststart)
        av_dict_set(&options, "movflags", "+faststart", 0);
    int rc = avformat_write_header(out.format, &options);
    // The header call leaves unused options in the dictionary; it is freed before the check, which
    // may throw.
    av_dict_free(&options);
    check(rc, "the header");
    // A stream that was not asked for has no codec, so it must count as finished before its clock
    // is read.
    video.finished = !movie.video;
    audio.finished = !movie.audio;
    while (!video.finished || !audio.finished) {
        // The stream that is behind goes next, and video wins a tie. This keeps the interleaving
        // queue in the muxer short.
        bool videoNext =
            !video.finished && (audio.finished || video.nextSeconds() <= audio.nextSeconds());
        if (videoNext)
            step(video, out.format, movie.seconds, true);
        else
            step(audio, out.format, movie.seconds, false);
    }
    check(av_write_trailer(out.format), "the trailer");
}

void MovieFixtures::writeFullHDClip(const std::string& path, double seconds) {
    Movie movie;
    movie.width = 1920;
    movie.height = 1080;
    movie.seconds = seconds;
    writeMovie(path, movie);
}

MovieFixtures::MovieFixtures(const std::string& directory)
    : rotatedClip_(directory + "/rotated.mov"), audioOnly_(directory + "/audio-only.mov"),
      truncatedClip_(directory + "/truncated.mov") {
    Movie rotated;
    rotated.rotationDegrees = 90;
    rotated.location = "+48.8584+002.2945/";
    writeMovie(rotatedClip_, rotated);
    Movie audio;
    audio.video = false;
    writeMovie(audioOnly_, audio);
    // The clip can be read back here because writeMovie closed it on return.
    std::ifstream in(rotatedClip_, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(truncatedClip_, std::ios::binary).write(bytes.data(), bytes.size() / 2);
}

} // namespace testsupport
