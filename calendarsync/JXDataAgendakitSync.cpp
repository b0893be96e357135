#include "calendarsync/JXDataAgendakitSync.h"

#include "platform/log/Logger.h"

#include <zlib.h>

#include <array>
#include <climits>

namespace {

constexpr size_t kChunk = 16384;

const platform::log::Logger& icsLog() {
    static const platform::log::Logger logger("com.velbin.agendakitsync", "ics");
    return logger;
}

} // namespace

static void appendProduced(std::vector<uint8_t>& out, const std::array<uint8_t, kChunk>& buffer,
                           const z_stream& stream) {
    out.insert(out.end(), buffer.begin(), buffer.begin() + (kChunk - stream.avail_out));
}

std::optional<std::vector<uint8_t>> JAVSqueeze(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    // zlib counts input in 32 bits; longer data would be cut short without a word.
    if (data.size() > UINT_MAX)
        return std::nullopt;
    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK)
        return std::nullopt;
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = uInt(data.size());
    std::array<uint8_t, kChunk> buffer;
    do {
        stream.next_out = buffer.data();
        stream.avail_out = kChunk;
        deflate(&stream, Z_NO_FLUSH);
        appendProduced(out, buffer, stream);
    } while (stream.avail_out == 0);
    int code = Z_OK;
    do {
        stream.next_out = buffer.data();
        stream.avail_out = kChunk;
        code = deflate(&stream, Z_FINISH);
        appendProduced(out, buffer, stream);
    } while (code == Z_OK);
    double saved = data.empty() ? 0.0 : 100.0 - 100.0 * double(out.size()) / double(data.size());
    icsLog().debug("Compressed ICS %d->%d (%%%f)", int(data.size()), int(out.size()), saved);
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
