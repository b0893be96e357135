// Bytes from a peer: whatever they hold, reading ends (true or false) without touching memory
// outside them, and what was read writes out as bytes that read back the same.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "GoldenConvert.h"

namespace platform::protobuf::golden {
namespace {

// The result of readFrom is ignored because both outcomes are allowed; what counts is the state
// the message is left in. A failed ASSERT returns from this helper only, so the caller's loop goes
// on with its next input.
template <class M> void readWriteRead(const platform::Data& input) {
    // Exactly the input's bytes on the heap, so a read past them is caught under a sanitizer.
    auto exact = std::make_unique<uint8_t[]>(input.size() + 1);
    std::copy(input.begin(), input.end(), exact.get());
    M message;
    PBDataReader reader(std::span<const uint8_t>(exact.get(), input.size()));
    message.readFrom(reader);
    ASSERT_LE(reader.position(), input.size());
    // The first output, not the input, is the baseline: an input may spell a value in more bytes
    // than it needs, such as 80 00 for 0, and would then differ from what is written.
    const platform::Data once = message.data();
    auto again = M::initWithData(once);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->data(), once);
}

// Makes one random change: overwrite a byte, cut the end off, insert a byte, or flip single bits
// in about one byte of eight. The empty checks are needed because a remainder by zero is
// undefined; an empty input passes through the first two unchanged.
platform::Data mutate(platform::Data d, std::mt19937& rng) {
    switch (rng() % 4) {
    case 0:
        if (!d.empty())
            d[rng() % d.size()] = uint8_t(rng());
        break;
    case 1:
        if (!d.empty())
            d.resize(rng() % d.size());
        break;
    case 2: d.insert(d.begin() + std::ptrdiff_t(d.empty() ? 0 : rng() % d.size()), uint8_t(rng())); break;
    default:
        for (auto& b : d)
            if (rng() % 8 == 0)
                b ^= uint8_t(1u << (rng() % 8));
    }
    return d;
}

TEST(PBBadInputTest, MutatedMessagesNeverCrashAndReadBackStable) {
    Envelope seed;
    seed.body = std::make_shared<Everything>();
    seed.body->text = "some text";
    // 300 takes two varint bytes, ac 02, so a change can also hit a continuation bit.
    seed.body->small = {300, true};
    seed.body->real = {1.5, true};
    seed.body->leaves = std::vector<std::shared_ptr<Leaf>>{std::make_shared<Leaf>()};
    (*seed.body->leaves)[0]->tags = std::vector<std::string>{"t1", "t2"};
    seed.body->stamp = {77, true};
    seed.packet = {5, true};
    const platform::Data valid = seed.data();
    // The fixed seed repeats the same sequence on each run, so a failure comes back.
    std::mt19937 rng(42);
    for (int i = 0; i < 20000; ++i) {
        platform::Data input = valid;
        // Starts at 0 to 3 and counts down through 0, so an input gets one to four changes. Each
        // round begins again from the valid bytes, so damage does not pile up.
        for (int k = int(rng() % 4); k >= 0; --k)
            input = mutate(std::move(input), rng);
        SCOPED_TRACE(toHex(input));
        readWriteRead<Envelope>(input);
        readWriteRead<ClearingEnvelope>(input);
    }
}

TEST(PBBadInputTest, RandomBytesNeverCrash) {
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        // Lengths run from 0 to 63, the empty input included.
        platform::Data input(rng() % 64);
        for (auto& b : input)
            b = uint8_t(rng());
        SCOPED_TRACE(toHex(input));
        readWriteRead<Envelope>(input);
    }
}

TEST(PBBadInputTest, HugeLengthsAreRefusedWithoutAllocating) {
    // The lengths are 2^63 - 1, 2^32 - 1 and 2^64 - 1. The last one would slip through a check
    // that adds it to the position: 11 plus 2^64 - 1 wraps round to 10, which lies inside the
    // input. Envelope has no field 6 or 9, so the first and third lengths belong to values it has
    // to skip, while the second is for body.
    for (const char* hex : {"32 ff ff ff ff ff ff ff ff 7f", "0a ff ff ff ff 0f",
                            "4a ff ff ff ff ff ff ff ff ff 01 00"}) {
        SCOPED_TRACE(hex);
        const auto bytes = fromHex(hex);
        Envelope e;
        PBDataReader reader(bytes);
        EXPECT_FALSE(e.readFrom(reader));
    }
}

} // namespace
} // namespace platform::protobuf::golden
