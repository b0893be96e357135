// Decodes and encodes a batch of representative envelopes with our codec and with
// libprotobuf's generated code in the same run; each benchmark reports our speed-up over
// libprotobuf (above 1: ours is faster).
#include <benchmark/benchmark.h>

#include "bench/support/PeerComparison.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench.pb.h"
#include "platform/protobuf/PBMessage.h"

namespace {

using namespace platform::protobuf;
using T = PBFieldType;

// keys and localizedValues run in parallel: makeEnvelope adds one of each per pass, so keys[n]
// belongs to localizedValues[n]. As with the other structs here, field numbers and types must
// yield the same wire bytes as the matching pbbench message, since fixture() aborts on a
// difference.
struct LocalizationInfo : PBMessage<LocalizationInfo> {
    PBString localization;
    PBRepeatedString keys;
    PBRepeatedString localizedValues;
    static std::span<const PBField> fieldTable() {
        // Static storage keeps the returned span valid after the call; a plain local array would
        // leave it dangling.
        static constexpr PBField kFields[] = {
            pbField<T::String, &LocalizationInfo::localization>(1, "localization"),
            pbField<T::RepeatedString, &LocalizationInfo::keys>(2, "key"),
            pbField<T::RepeatedString, &LocalizationInfo::localizedValues>(3, "localizedValue"),
        };
        return kFields;
    }
};

// makeEnvelope sets isRemovedSystemApp to false explicitly, so the byte check in fixture() also
// covers how a field set to its default value is written.
struct ApplicationState : PBMessage<ApplicationState> {
    PBScalar<bool> isRestricted;
    PBScalar<bool> isRemovedSystemApp;
    static std::span<const PBField> fieldTable() {
        static constexpr PBField kFields[] = {
            pbField<T::Bool, &ApplicationState::isRestricted>(1, "isRestricted"),
            pbField<T::Bool, &ApplicationState::isRemovedSystemApp>(2, "isRemovedSystemApp"),
        };
        return kFields;
    }
};

// makeEnvelope leaves version unset, so the byte check also covers a scalar field that was not
// given a value.
struct ApplicationWrapper : PBMessage<ApplicationWrapper> {
    PBScalar<uint32_t> version;
    PBString syncId;
    PBBytes sparsePlistData;
    PBRepeatedMessage<LocalizationInfo> infoPlistLocalizations;
    PBRepeatedString storeKeys;
    PBRepeatedString storeValues;
    PBScalar<uint32_t> sequenceNumber;
    PBString bundleType;
    PBMessageField<ApplicationState> appState;
    PBRepeatedString appTags;
    static std::span<const PBField> fieldTable() {
        using W = ApplicationWrapper;
        // Numbers 9 and 10 are not in the table. All the listed numbers are below 16, so each tag
        // takes one byte on the wire.
        static constexpr PBField kFields[] = {
            pbField<T::Uint32, &W::version>(1, "version"),
            pbField<T::String, &W::syncId>(2, "syncId"),
            pbField<T::Bytes, &W::sparsePlistData>(3, "sparsePlistData"),
            pbField<T::RepeatedMessage, &W::infoPlistLocalizations>(4, "infoPlistLocalizations"),
            pbField<T::RepeatedString, &W::storeKeys>(5, "storeKeys"),
            pbField<T::RepeatedString, &W::storeValues>(6, "storeValues"),
            pbField<T::Uint32, &W::sequenceNumber>(7, "sequenceNumber"),
            pbField<T::String, &W::bundleType>(8, "bundleType"),
            pbField<T::Message, &W::appState>(11, "appState"),
            pbField<T::RepeatedString, &W::appTags>(12, "appTags"),
        };
        return kFields;
    }
};

// packetNumber has field number 20 and a fixed width: its tag is 20 * 8 + 5 = 165, a two-byte
// varint, and four value bytes follow whatever the number is.
struct Envelope : PBMessage<Envelope> {
    PBMessageField<ApplicationWrapper> applicationWrapper;
    PBScalar<uint32_t> packetNumber;
    static std::span<const PBField> fieldTable() {
        static constexpr PBField kFields[] = {
            pbField<T::Message, &Envelope::applicationWrapper>(1, "applicationWrapper"),
            pbField<T::Fixed32, &Envelope::packetNumber>(20, "packetNumber"),
        };
        return kFields;
    }
};

// Both the length of the fixture vectors and the batch count given to the harness; the callbacks
// use their index to subscript those vectors, so the two must agree.
constexpr size_t kBatch = 2000;

// One app's record: a few hundred bytes of property list, 2 to 6 localizations of a handful
// of keys, store metadata and tags.
pbbench::Envelope makeEnvelope(size_t i) {
    pbbench::Envelope e;
    auto* w = e.mutable_application_wrapper();
    w->set_sync_id("com.example.app" + std::to_string(i));
    // Sizes run from 200 to 599 bytes and then repeat: record 399 gets 599 bytes, record 400 gets
    // 200 again.
    std::string plist(200 + i % 400, '\0');
    // Filler computed from i and k, so each run encodes the same bytes. The mask wraps at 256: for
    // i = 1 and k = 33 the sum is 262, stored as 6.
    for (size_t k = 0; k < plist.size(); ++k)
        plist[k] = char((i * 31 + k * 7) & 0xff);
    w->set_sparse_plist_data(plist);
    // Record 4 gets 2 + 4 = 6 localizations, one "en" and five "fr-CA"; the repeated name is kept
    // as separate entries, told apart by the l at the end of their values.
    for (size_t l = 0; l < 2 + i % 5; ++l) {
        auto* info = w->add_info_plist_localizations();
        info->set_localization(l == 0 ? "en" : "fr-CA");
        for (const char* key : {"BQBundleDisplayName", "BQBundleName", "JXCameraUsageDescription"}) {
            info->add_keys(key);
            info->add_localized_values(std::string("Localized value for ") + key + " " +
                                       std::to_string(l));
        }
    }
    w->add_store_keys("artistName");
    w->add_store_values("Example Developer " + std::to_string(i % 50));
    w->add_store_keys("itemName");
    w->add_store_values("Example App " + std::to_string(i));
    w->set_sequence_number(uint32_t(1000 + i));
    w->set_bundle_type("User");
    w->mutable_app_state()->set_is_restricted(i % 7 == 0);
    w->mutable_app_state()->set_is_removed_system_app(false);
    // Two records in three carry no tag, so the batch also has messages whose repeated field is
    // empty.
    if (i % 3 == 0)
        w->add_app_tags("hidden");
    e.set_packet_number(uint32_t(i));
    return e;
}

// The vectors are parallel: encoded[i] is the serialized form of theirs[i], and ours[i] is decoded
// from encoded[i]. bytes is the total encoded size.
struct Fixture {
    std::vector<std::string> encoded;
    std::vector<pbbench::Envelope> theirs;
    std::vector<std::shared_ptr<Envelope>> ours;
    size_t bytes = 0;
};

// Built on the first call and kept until the process exits. compare() calls it before it starts
// the harness, so building is not part of either side's callbacks.
const Fixture& fixture() {
    static Fixture* f = [] {
        auto* f = new Fixture;
        for (size_t i = 0; i < kBatch; ++i) {
            f->theirs.push_back(makeEnvelope(i));
            f->encoded.push_back(f->theirs.back().SerializeAsString());
            // The span owns nothing; it views the string just stored in encoded.
            auto bytes = std::span(reinterpret_cast<const uint8_t*>(f->encoded.back().data()),
                                   f->encoded.back().size());
            f->ours.push_back(Envelope::initWithData(bytes));
            f->bytes += f->encoded.back().size();
            // Decoding and encoding again must give back libprotobuf's exact bytes. The null test
            // comes first because a failed decode has no data() to call. A mismatch ends the
            // process, as the timings would then compare different work.
            if (!f->ours.back() || f->ours.back()->data() != platform::Data(bytes.begin(), bytes.end())) {
                std::fprintf(stderr, "protobuf_bench: our codec disagrees with libprotobuf\n");
                std::abort();
            }
        }
        std::fprintf(stderr, "protobuf_bench: %zu envelopes, %zu bytes\n", kBatch, f->bytes);
        return f;
    }();
    return *f;
}

// Binds the shared fixture to both callbacks so that the harness needs to pass only an index. The
// reference captures hold because ours and theirs live until compareBatches returns.
template <class Ours, class Theirs> void compare(benchmark::State& state, Ours ours, Theirs theirs) {
    const Fixture& f = fixture();
    benchsupport::compareBatches(
        state, "libprotobuf", f.bytes, kBatch, [&](size_t i) { ours(f, i); },
        [&](size_t i) { theirs(f, i); });
}

void BM_Decode(benchmark::State& state) {
    compare(
        state,
        [](const Fixture& f, size_t i) {
            const std::string& s = f.encoded[i];
            // The message is created and released within the callback, as on the libprotobuf side,
            // so allocation and teardown belong to the cost of a decode.
            auto m = Envelope::initWithData(
                std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
            benchmark::DoNotOptimize(m);
        },
        [](const Fixture& f, size_t i) {
            // A new message per call, so libprotobuf cannot reuse memory from an earlier parse.
            pbbench::Envelope m;
            bool ok = m.ParseFromString(f.encoded[i]);
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(m);
        });
}

void BM_Encode(benchmark::State& state) {
    compare(
        state,
        [](const Fixture& f, size_t i) {
            // Encodes a message that came from decoding, while the other side encodes the one
            // built through setters; fixture() has shown that both give the same bytes.
            auto d = f.ours[i]->data();
            benchmark::DoNotOptimize(d);
        },
        [](const Fixture& f, size_t i) {
            // The string starts empty each time, so growing the output buffer is counted here.
            std::string s;
            f.theirs[i].SerializeToString(&s);
            benchmark::DoNotOptimize(s);
        });
}

} // namespace

// With manual time, Google Benchmark reports the durations passed to SetIterationTime instead of
// its own clock.
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
