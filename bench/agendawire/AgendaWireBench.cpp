// Decodes and encodes a batch of calendar-item envelopes (2 KiB of ICS, three metadata
// entries each) with our messages and with libprotobuf's generated code in the same run; each
// benchmark reports our speed-up over libprotobuf (above 1: ours is faster).
#include <benchmark/benchmark.h>

#include "bench/support/PeerComparison.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "agendawire.pb.h"
#include "calendarsync/protobuf/JAVPBProtoBuffMessage.h"

namespace {

using calendarsync::JAVPBProtoBuffMessage;

constexpr size_t kBatch = 10000;

// The content depends on i alone, so runs of the benchmark work on the same batch.
agendabench::Envelope makeEnvelope(size_t i) {
    agendabench::Envelope e;
    auto* w = e.mutable_ics_wrapper();
    std::string ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    // The loop overshoots and the resize cuts back to exactly 2,048 bytes, so the payload's size
    // does not vary with the number of digits in i. The cut may fall inside a line and no
    // END:VCALENDAR follows: this is a payload of a given size, not a complete calendar.
    while (ics.size() < 2048)
        ics += "DESCRIPTION:line " + std::to_string(i) + " of the item's notes\r\n";
    ics.resize(2048);
    w->set_ics_data(ics);
    // Eight calendars in turn, the first of them the default: envelopes 0, 8 and 16 name
    // calendar-0 and carry the flag.
    w->mutable_calendar_identifier()->set_identifier("calendar-" + std::to_string(i % 8));
    w->mutable_calendar_identifier()->set_is_default_local_calendar(i % 8 == 0);
    w->set_calendar_item_count(3);
    for (size_t k = 0; k < 3; ++k) {
        // Keys and values are two parallel lists, matched by position, so one of each is added per
        // turn.
        w->add_metadata_keys("item-" + std::to_string(i) + "-" + std::to_string(k));
        auto* m = w->add_metadata_values();
        m->set_self_attendee_email("wearer@example.org");
        m->set_invitation_status(k);
        m->set_entity_type(2);
        m->set_flag_date(k == 1);
        m->set_flag_time(false);
        m->set_flag_title(false);
        m->set_flag_location(false);
        m->set_flag_attendee_comment(false);
        m->set_flag_attendee_status(false);
        m->set_self_attendee_uuid("mailto:wearer@example.org");
        // Unique over the batch: envelope 2 gets ext-6, ext-7 and ext-8.
        m->set_external_id("ext-" + std::to_string(i * 3 + k));
        m->set_attendee_status(1);
    }
    w->set_sync_id("sync-" + std::to_string(i));
    e.set_packet_number(uint32_t(i));
    return e;
}

// The same index means the same envelope in the three vectors: its bytes, libprotobuf's message
// and ours.
struct Fixture {
    std::vector<std::string> encoded;
    std::vector<agendabench::Envelope> theirs;
    std::vector<std::shared_ptr<JAVPBProtoBuffMessage>> ours;
    size_t bytes = 0;
};

// The span borrows the string's bytes, so the string must outlive it and stay unchanged meanwhile.
std::span<const uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Built on the first call and shared by both benchmarks. It is not deleted, so no time goes into
// tearing down the batch at exit.
const Fixture& fixture() {
    static Fixture* f = [] {
        auto* f = new Fixture;
        for (size_t i = 0; i < kBatch; ++i) {
            f->theirs.push_back(makeEnvelope(i));
            f->encoded.push_back(f->theirs.back().SerializeAsString());
            const auto bytes = bytesOf(f->encoded.back());
            // Our message is decoded from libprotobuf's bytes, not built field by field, so the
            // check below covers our decoder and our encoder together.
            f->ours.push_back(JAVPBProtoBuffMessage::initWithData(bytes));
            f->bytes += bytes.size();
        }
        // Checked once the whole batch is built: encodings made in between would decide where
        // later messages of both sides land in memory, so a change in our writer's allocations
        // would move libprotobuf's time too.
        for (size_t i = 0; i < kBatch; ++i) {
            const auto bytes = bytesOf(f->encoded[i]);
            // The null test comes first because a failed decode has nothing to encode. The
            // comparison is byte for byte: the same fields in another order would fail it too.
            if (!f->ours[i] || f->ours[i]->data() != platform::Data(bytes.begin(), bytes.end())) {
                std::fprintf(stderr, "agendawire_bench: our messages disagree with libprotobuf\n");
                std::abort();
            }
        }
        std::fprintf(stderr, "agendawire_bench: %zu envelopes, %zu bytes\n", kBatch, f->bytes);
        return f;
    }();
    return *f;
}

template <class Ours, class Theirs> void compare(benchmark::State& state, Ours ours, Theirs theirs) {
    // Fetched before the comparison starts, which keeps building the batch out of both sides'
    // times.
    const Fixture& f = fixture();
    benchsupport::compareBatches(
        state, "libprotobuf", f.bytes, kBatch, [&](size_t i) { ours(f, i); },
        [&](size_t i) { theirs(f, i); });
}

void BM_Decode(benchmark::State& state) {
    compare(
        state,
        [](const Fixture& f, size_t i) {
            // The message is also destroyed inside the call, so freeing it counts as part of
            // decoding; the other side pays the same for its local message.
            auto m = JAVPBProtoBuffMessage::initWithData(bytesOf(f.encoded[i]));
            benchmark::DoNotOptimize(m);
        },
        [](const Fixture& f, size_t i) {
            // A new message for each item, since a reused one would keep its allocations and spare
            // libprotobuf work that ours has to do.
            agendabench::Envelope m;
            bool ok = m.ParseFromString(f.encoded[i]);
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(m);
        });
}

void BM_Encode(benchmark::State& state) {
    compare(
        state,
        [](const Fixture& f, size_t i) {
            auto d = f.ours[i]->data();
            benchmark::DoNotOptimize(d);
        },
        [](const Fixture& f, size_t i) {
            // A fresh string each time, so the output buffer is allocated anew instead of being
            // reused.
            std::string s;
            f.theirs[i].SerializeToString(&s);
            benchmark::DoNotOptimize(s);
        });
}

} // namespace

// No iteration count is fixed here, so the benchmark library chooses one from the manual times it
// is given.
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
