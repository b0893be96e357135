#include "calendarsync/JXDataAgendakitSync.h"

#include "platform/log/Logger.h"

#include <algorithm>
#include <array>
#include <climits>
#include <zlib.h>

namespace {

constexpr size_t kChunk = 16384;
constexpr int kMinWindowBits = 9, kMaxWindowBits = 15, kMaxMemLevel = 8;
constexpr size_t kLookahead = 262; // zlib matches no farther back than the window less this

const platform::log::Logger& icsLog() {
    static const platform::log::Logger logger("com.velbin.agendakitsync", "ics");
    return logger;
}

} // namespace

// A window no wider than the text: the same matches, without zlib setting up its full 32 KiB
// window and tables for every few hundred bytes of an event (most of the time of a delta).
// The tables follow the window, still wide enough to make the whole text one block.
static int windowBitsFor(size_t size) {
    int bits = kMinWindowBits;
    while (bits < kMaxWindowBits && (size_t(1) << bits) - kLookahead < size)
        ++bits;
    return bits;
}

static void appendProduced(std::vector<uint8_t>& out, const std::array<uint8_t, kChunk>& buffer,
                           const z_stream& stream) {
    out.insert(out.end(), buffer.begin(), buffer.begin() + (kChunk - stream.avail_out));
}

// Setting a stream up (its window, hash chains and tables) costs as much as deflating an event
// of a few hundred bytes, so each thread keeps one per window width and resets it: a reset
// stream makes the same bytes as a fresh one. Only the narrow ones are kept; a text that needs
// a wider window pays for its own set-up many times over anyway.
namespace {

constexpr int kMaxKeptWindowBits = 12;

struct KeptDeflaters {
    std::array<z_stream, kMaxKeptWindowBits - kMinWindowBits + 1> streams{};
    std::array<bool, kMaxKeptWindowBits - kMinWindowBits + 1> ready{};
    ~KeptDeflaters() {
        for (size_t i = 0; i < streams.size(); ++i)
            if (ready[i])
                deflateEnd(&streams[i]);
    }
};

} // namespace

static int initDeflater(z_stream& stream, int windowBits) {
    stream = z_stream{};
    return deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits,
                        std::min(windowBits - 6, kMaxMemLevel), Z_DEFAULT_STRATEGY);
}

// A stream ready for a new text: a kept one reset, else a fresh one (`kept` false) the caller
// ends. Null when zlib cannot make one.
static z_stream* deflaterFor(int windowBits, z_stream& fresh, bool& kept) {
    kept = windowBits <= kMaxKeptWindowBits;
    if (!kept)
        return initDeflater(fresh, windowBits) == Z_OK ? &fresh : nullptr;
    thread_local KeptDeflaters deflaters;
    size_t slot = size_t(windowBits - kMinWindowBits);
    z_stream& stream = deflaters.streams[slot];
    if (deflaters.ready[slot])
        return deflateReset(&stream) == Z_OK ? &stream : nullptr;
    if (initDeflater(stream, windowBits) != Z_OK)
        return nullptr;
    deflaters.ready[slot] = true;
    return &stream;
}

std::optional<std::vector<uint8_t>> JAVSqueeze(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    // zlib counts input in 32 bits; longer data would be cut short without a word.
    if (data.size() > UINT_MAX)
        return std::nullopt;
    z_stream fresh;
    bool kept = false;
    z_stream* deflater = deflaterFor(windowBitsFor(data.size()), fresh, kept);
    if (!deflater)
        return std::nullopt;
    z_stream& stream = *deflater;
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = uInt(data.size());
    std::array<uint8_t, kChunk> buffer;
    // All the input is there: finishing from the first call makes the same bytes as deflating
    // it first and finishing after, with one pass less through zlib.
    int code = Z_OK;
    do {
        stream.next_out = buffer.data();
        stream.avail_out = kChunk;
        code = deflate(&stream, Z_FINISH);
        appendProduced(out, buffer, stream);
    } while (code == Z_OK);
    double saved = data.empty() ? 0.0 : 100.0 - 100.0 * double(out.size()) / double(data.size());
    icsLog().debug("Compressed ICS %d->%d (%%%f)", int(data.size()), int(out.size()), saved);
    if (!kept)
        deflateEnd(&stream);
    return out;
}

std::optional<std::vector<uint8_t>> JAVFluff(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    // zlib counts input in 32 bits; longer data would be cut short without a word.
    if (data.size() > UINT_MAX)
        return std::nullopt;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = uInt(data.size());
    std::array<uint8_t, kChunk> buffer;
    int code = Z_OK;
    do {
        stream.next_out = buffer.data();
        stream.avail_out = kChunk;
        code = inflate(&stream, Z_NO_FLUSH);
        if (code < 0 || code == Z_NEED_DICT) {
            icsLog().error("Aborting ICS decompression: %{public}s",
                           stream.msg ? stream.msg : zError(code));
            inflateEnd(&stream);
            return std::nullopt;
        }
        appendProduced(out, buffer, stream);
    } while (code != Z_STREAM_END);
    inflateEnd(&stream);
    return out;
}
