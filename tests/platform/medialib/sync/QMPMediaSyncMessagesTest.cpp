/*
 * Holds the platform's own sync messages to what libprotobuf does with the generated classes of
 * the same names. A filler sets the fields of a generated message through reflection, and a
 * template sends its bytes through our class and back, comparing bytes, fields, copies and hashes.
 * One table runs that template for each pair of classes. The remaining tests cover what a full
 * message can't show: fields left unset, empty lists, and the length-prefixed frames that carry
 * packages on a stream.
 */
#include "mediasync.pb.h"
#include "platform/medialib/sync/QMPMediaSyncFrame.h"
#include "platform/medialib/sync/QMPMediaSyncPackage.h"

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>
#include <string>

using namespace platform;
using namespace platform::medialib;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::util::MessageDifferencer;
namespace golden = velbin::mediasync;

namespace {

// Sets every field of the message and of every message inside it, each to a value that its
// field number tells apart: negative integers (ten-byte varints), high unsigned bits, floats
// with fractions, non-ASCII text, bytes with zeros; two elements in every list.
void fillEverything(Message& message, int seed = 1) {
    // Walking the descriptor means a field added to the schema is filled without a change here.
    // The recursion ends because the messages do not contain themselves; a type that did would
    // recurse without end.
    const auto* descriptor = message.GetDescriptor();
    const auto* reflection = message.GetReflection();
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const FieldDescriptor* field = descriptor->field(i);
        // Field 1 with seed 1 gives n = 32, so it becomes -32, 32.25 or "café 32" by type; field 2
        // gives 63. Nested messages take n as their seed, so the same field number holds other
        // values at another level.
        const int n = field->number() * 31 + seed;
        switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32:
            reflection->SetInt32(&message, field, -n);
            break;
        case FieldDescriptor::CPPTYPE_INT64:
            // The value lies beyond 32 bits, so cutting it to an int32 on the way would show.
            reflection->SetInt64(&message, field, -(int64_t(1) << 40) - n);
            break;
        case FieldDescriptor::CPPTYPE_UINT32:
            reflection->SetUInt32(&message, field, 0xF0000000u + uint32_t(n));
            break;
        case FieldDescriptor::CPPTYPE_BOOL:
            // Odd n gives true and even n false. A false is still set explicitly, so its presence
            // has to survive too.
            reflection->SetBool(&message, field, n % 2);
            break;
        case FieldDescriptor::CPPTYPE_FLOAT:
            reflection->SetFloat(&message, field, float(n) + 0.25f);
            break;
        case FieldDescriptor::CPPTYPE_STRING:
            // The explicit length 2 keeps the leading zero byte; built from the bare literal, the
            // string would end before it.
            if (field->type() == FieldDescriptor::TYPE_BYTES)
                reflection->SetString(&message, field, std::string("\0\xff", 2) + char(n));
            else
                reflection->SetString(&message, field, "café " + std::to_string(n));
            break;
        case FieldDescriptor::CPPTYPE_MESSAGE:
            // Only message fields are checked for repetition. The scalar cases use the singular
            // setters, which libprotobuf refuses on a repeated field, so a list of scalars in the
            // schema would need a branch of its own.
            if (field->is_repeated()) {
                // The two elements get different seeds, so a swapped order or a doubled element
                // would not compare equal.
                fillEverything(*reflection->AddMessage(&message, field), n);
                fillEverything(*reflection->AddMessage(&message, field), n + 1);
            } else {
                fillEverything(*reflection->MutableMessage(&message, field), n);
            }
            break;
        default:
            // Double, uint64 and enum fields end up here. FAIL returns from this call only, so an
            // outer fillEverything goes on with its next field.
            FAIL() << "a field type the sync messages do not use: " << field->name();
        }
    }
}

// The span only points into the string, which must outlive its use.
std::span<const uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Both template arguments must describe the same message. The reference bytes are parsed by our
// class and written again, and the result must match byte for byte, which also fixes the order in
// which our class writes its fields. A failed ASSERT leaves only this instantiation.
template <class Ours, class Golden> void checkAgainstGolden() {
    Golden reference;
    fillEverything(reference);
    const std::string referenceBytes = reference.SerializeAsString();

    const auto ours = Ours::initWithData(bytesOf(referenceBytes));
    ASSERT_TRUE(ours) << "we read libprotobuf's bytes";
    const Data ourBytes = ours->data();
    EXPECT_EQ(std::string(ourBytes.begin(), ourBytes.end()), referenceBytes)
        << "we write what libprotobuf writes";

    Golden back;
    ASSERT_TRUE(back.ParseFromArray(ourBytes.data(), int(ourBytes.size())));
    EXPECT_TRUE(MessageDifferencer::Equals(back, reference)) << "libprotobuf reads ours";

    const auto again = Ours::initWithData(ourBytes);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isEqual(*ours)) << "our round trip";
    EXPECT_TRUE(ours->copy()->isEqual(*ours)) << "a copy";
    // Messages that compare equal must hash alike, even when parsed separately.
    EXPECT_EQ(again->hash(), ours->hash());

    // Unknown fields of every wire type, between and after the known ones, are skipped.
    const std::string unknown = std::string("\xa0\x38\x96\x01", 4) + // 900, varint
                                std::string("\xa9\x38", 2) +
                                std::string(8, '\x11') +            // 901, fixed64
                                std::string("\xb2\x38\x03xyz", 6) + // 902, length-delimited
                                std::string("\xbd\x38", 2) + std::string(4, '\x22'); // 903, fixed32
    // A tag is the field number times 8 plus the wire type: 900 * 8 + 0 = 7200, written as the
    // varint a0 38. The block goes both in front of the reference bytes and behind them. The
    // joined string is a temporary that lives to the end of this statement, long enough for the
    // parse to read through the span.
    const auto skipping = Ours::initWithData(bytesOf(unknown + referenceBytes + unknown));
    ASSERT_TRUE(skipping);
    EXPECT_TRUE(skipping->isEqual(*ours)) << "unknown fields skipped";
}

TEST(QMPMediaSyncMessagesTest, EveryMessageAgreesWithLibprotobufFieldForField) {
    const struct {
        const char* name;
        void (*check)();
    } cases[] = {
        {"package", &checkAgainstGolden<QMPMediaSyncPackage, golden::QMPMediaSyncPackage>},
        {"header", &checkAgainstGolden<QMPSyncHeader, golden::QMPSyncHeader>},
        {"error", &checkAgainstGolden<QMPSyncError, golden::QMPSyncError>},
        {"operation", &checkAgainstGolden<QMPSyncOperation, golden::QMPSyncOperation>},
        {"object identifier",
         &checkAgainstGolden<QMPObjectIdentifier, golden::QMPObjectIdentifier>},
        {"library identifier",
         &checkAgainstGolden<QMPLibraryIdentifier, golden::QMPLibraryIdentifier>},
        {"media item", &checkAgainstGolden<QMPMediaItem, golden::QMPMediaItem>},
        {"song", &checkAgainstGolden<QMPSong, golden::QMPSong>},
        {"movie", &checkAgainstGolden<QMPMovie, golden::QMPMovie>},
        {"TV show", &checkAgainstGolden<QMPTVShow, golden::QMPTVShow>},
        {"podcast", &checkAgainstGolden<QMPPodcast, golden::QMPPodcast>},
        {"album", &checkAgainstGolden<QMPAlbum, golden::QMPAlbum>},
        {"artist", &checkAgainstGolden<QMPArtist, golden::QMPArtist>},
        {"composer", &checkAgainstGolden<QMPComposer, golden::QMPComposer>},
        {"genre", &checkAgainstGolden<QMPGenre, golden::QMPGenre>},
        {"series", &checkAgainstGolden<QMPSeries, golden::QMPSeries>},
        {"play-back info", &checkAgainstGolden<QMPPlaybackInfo, golden::QMPPlaybackInfo>},
        {"playlist", &checkAgainstGolden<QMPPlaylist, golden::QMPPlaylist>},
        {"smart playlist info",
         &checkAgainstGolden<QMPSmartPlaylistInfo, golden::QMPSmartPlaylistInfo>},
    };
    // The trace adds the message's name to failures, which would otherwise all point at the same
    // template lines. A message that fails does not keep the later ones from being checked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

TEST(QMPMediaSyncMessagesTest, AFieldNeverWrittenHasNoValueAndAZeroWrittenHasOne) {
    QMPMediaItem written;
    written.setTitle(std::string("Only a title"));
    // Zero, false and an empty song equal what an unset field reads as, so they must be written
    // out because they were set, not because of their value.
    written.setPlayCount(0);
    written.setHidden(false);
    written.setSong(std::make_shared<QMPSong>());
    const auto item = QMPMediaItem::initWithData(written.data());
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->hasTitle());
    EXPECT_TRUE(item->hasPlayCount());
    EXPECT_TRUE(item->hasHidden());
    EXPECT_TRUE(item->hasSong()) << "an empty sub-message is still present";
    EXPECT_FALSE(item->hasSortTitle());
    EXPECT_FALSE(item->hasSkipCount());
    EXPECT_FALSE(item->hasPurchaseDateTime());
    // The doubled "has" asks whether the field hasLocalAsset is present, not what it holds;
    // hasHasVideo below works the same way.
    EXPECT_FALSE(item->hasHasLocalAsset());
    EXPECT_FALSE(item->hasMovie());
    EXPECT_FALSE(item->song()->hasHasVideo());
    EXPECT_FALSE(item->song()->hasAlbum());
}

TEST(QMPMediaSyncMessagesTest, AnEmptyTrackListTravelsAndDiffersFromNone) {
    auto member = std::make_shared<QMPObjectIdentifier>();
    member->setMediaObjectType(6);
    const struct {
        const char* name;
        void (*make)(QMPPlaylist&, std::shared_ptr<QMPObjectIdentifier>);
        bool present;
        size_t count;
    } cases[] = {
        {"absent", [](QMPPlaylist&, std::shared_ptr<QMPObjectIdentifier>) {}, false, 0},
        {"empty", [](QMPPlaylist& p, std::shared_ptr<QMPObjectIdentifier>) { p.clearItems(); },
         true, 0},
        {"two members",
         [](QMPPlaylist& p, std::shared_ptr<QMPObjectIdentifier> m) {
             // The same object is added twice and must count twice: the list does not merge equal
             // members.
             p.addItems(m);
             p.addItems(m);
         },
         true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QMPPlaylist playlist;
        playlist.setName(std::string("List"));
        c.make(playlist, member);
        const Data bytes = playlist.data();
        const auto ours = QMPPlaylist::initWithData(bytes);
        ASSERT_TRUE(ours);
        // After clearItems the list is present with a count of 0, so hasItems and itemsCount have
        // to be checked separately.
        EXPECT_EQ(ours->hasItems(), c.present);
        EXPECT_EQ(ours->itemsCount(), c.count);
        EXPECT_TRUE(ours->isEqual(playlist));
        golden::QMPPlaylist reference;
        ASSERT_TRUE(reference.ParseFromArray(bytes.data(), int(bytes.size())));
        // In the generated class, items is a message that wraps the repeated identifiers. A bare
        // repeated field cannot tell an empty list from a missing one on the wire, but a wrapper
        // of length zero can.
        EXPECT_EQ(reference.has_items(), c.present);
        EXPECT_EQ(size_t(reference.items().identifiers_size()), c.count);
    }
    QMPPlaylist absent, empty;
    empty.clearItems();
    EXPECT_FALSE(absent.isEqual(empty));
}

TEST(QMPMediaSyncMessagesTest, FramesAreAVarintLengthThenTheBody) {
    QMPMediaSyncPackage package;
    package.setType(4);
    auto operation = std::make_shared<QMPSyncOperation>();
    auto item = std::make_shared<QMPMediaItem>();
    item->setTitle(std::string(200, 't')); // a body past 127 bytes: a two-byte length
    operation->setMediaItem(item);
    package.setSyncOperation(operation);
    package.setLastPackage(true);
    Data stream;
    QMPAppendMediaSyncFrame(stream, package);
    const Data body = package.data();
    // Two length bytes hold bodies from 128 to 16383 bytes.
    ASSERT_EQ(stream.size(), body.size() + 2);
    // The low seven bits come first, with the top bit saying that more follow. A body of 210 bytes
    // would give 0xD2 (0x80 | 0x52) and then 1, as 210 = 1 * 128 + 82.
    EXPECT_EQ(stream[0], uint8_t(0x80 | (body.size() & 0x7F)));
    EXPECT_EQ(stream[1], uint8_t(body.size() >> 7));

    // Starts as true so that the check below proves the reader clears it on success.
    bool failed = true;
    const auto frame = QMPReadMediaSyncFrame(stream, &failed);
    ASSERT_TRUE(frame);
    EXPECT_FALSE(failed);
    // The size covers the length bytes as well as the body, so it is the distance to the next
    // frame in a stream.
    EXPECT_EQ(frame->size, stream.size());
    EXPECT_TRUE(frame->package->isEqual(package));
    // An incomplete frame and a malformed one both give no frame; only the flag tells the caller
    // whether to read on or give up.
    EXPECT_FALSE(QMPReadMediaSyncFrame(std::span(stream).first(stream.size() - 1), &failed));
    EXPECT_FALSE(failed) << "a frame cut short waits for more";
    // Every byte has its continuation bit set. Ten groups of seven bits already cover 64 bits, so
    // no further byte could make this a valid length.
    const Data elevenBytes(11, 0x80);
    EXPECT_FALSE(QMPReadMediaSyncFrame(elevenBytes, &failed));
    EXPECT_TRUE(failed) << "a varint longer than ten bytes";
}

} // namespace
